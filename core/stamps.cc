#include "core/stamps.h"

#include "core/station.h"

namespace kvt {

void takeStamps(Station& station) {
  const WallTime now = station.io.clock.now();
  station.loop.dateStamp = dateText(now);
  station.loop.timeStamp = hourMinuteText(now);
}

}  // namespace kvt
