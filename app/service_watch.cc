#include "app/service_watch.h"

#include <algorithm>

#include "app/main_loop.h"
#include "app/station.h"

namespace kvt {

void ServiceWatch::afterPass(const Station& station) {
  const double now = station.io.clock.monotonic();
  if (!readySent_) {
    // The main screen is drawn on the way into the pass's wait.
    if (!station.call.state().screenValid) return;
    notifier_.ready();
    readySent_ = true;
  }
  const double watchdog = notifier_.watchdogSeconds();
  if (watchdog <= 0) return;
  if (now - lastAlive_ < std::min(1.0, watchdog / 4)) return;
  lastAlive_ = now;
  notifier_.alive();
}

void mainLoop(Station& station, ServiceWatch& watch) {
  while (!station.stopRequested) {
    runPass(station);
    watch.afterPass(station);
  }
  watch.stopping();
}

}  // namespace kvt
