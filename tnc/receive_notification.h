// The receive notification: the bytes the TNC sends become lines, each
// handed to the line handler the top of the program gives.
#pragma once

#include <cstddef>

namespace kvt {

struct Station;

inline constexpr size_t kLineLimit = 254;
// The longest stretch of work one notification does before it hands back
// to the main loop, even while bytes keep arriving.
inline constexpr double kReceiveSliceSeconds = 0.05;
inline constexpr int kBytesBetweenSliceChecks = 64;

// Called with each completed line in station.lineBuffer; false ends this
// notification (the rest stays in the link).
using LineHandler = bool (*)(Station& station);

// Runs readReceived when the notification is On and bytes wait (or the link
// failed). Never re-entered.
void notifyReceived(Station& station, LineHandler handleLine);
// Reads waiting bytes into lineBuffer (at most kLineLimit bytes; an LF right
// after a CR dropped), handing every line ended by CR to handleLine, for at
// most kReceiveSliceSeconds of work (the rest stays in the link). A read
// failure is logged once an outage, closes the link and cuts the pass short.
void readReceived(Station& station, LineHandler handleLine);

}  // namespace kvt
