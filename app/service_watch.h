// The station under a service manager: "ready" once its first screen is up,
// and a sign of life for the watchdog from the main loop's own passes, so a
// loop that stops passing (hung in a step) stops giving them and is
// restarted. With a notifier that sends nothing the station is unchanged.
#pragma once

#include "platform/service_notifier.h"

namespace kvt {

struct Station;

class ServiceWatch {
 public:
  explicit ServiceWatch(ServiceNotifier& notifier) : notifier_(notifier) {}
  // After each pass of the main loop: "ready" the first time the main
  // screen is up, then a sign of life at most once a second (and at least
  // four times within the watchdog's time-out).
  void afterPass(const Station& station);
  // An orderly stop.
  void stopping() { notifier_.stopping(); }
  bool readySent() const { return readySent_; }

 private:
  ServiceNotifier& notifier_;
  bool readySent_ = false;
  double lastAlive_ = -1e18;
};

// The main loop with the service watch after every pass.
void mainLoop(Station& station, ServiceWatch& watch);

}  // namespace kvt
