/*
 * Fills both stamps from one clock reading, so midnight cannot split them.
 */
#include "core/stamps.h"

namespace kvt {

void takeStamps(Stamps& stamps, const Clock& clock) {
  const WallTime now = clock.now();
  stamps.date = dateText(now);
  stamps.time = hourMinuteText(now);
}

}  // namespace kvt
