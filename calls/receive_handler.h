// Everything the TNC sends arrives here: each line goes to the traffic
// monitor between calls or to the call's dialogue.
#pragma once

#include <string>
#include <string_view>

#include "tnc/receive_notification.h"

namespace kvt {

struct Station;

// Between calls: switches the TNC's monitor on ("MON ON") if the station
// has not yet, then hands the line to the traffic monitor. Returns what
// the monitor returns: true when it used the line up.
bool handToMonitor(Station& station, std::string_view line);
// One completed line: to the monitor between calls, to the call otherwise.
// False leaves the line in place and ends this notification (the monitor
// of kinds other than "K").
bool handleReceivedLine(Station& station, std::string_view line);
// The receive notification with this handler, as the main loop runs it at
// its step boundaries, then the BBS pager's watch (calls/pager.h). Never
// re-entered.
void serviceLink(Station& station);
// Reads waiting bytes, handling every completed line.
void onSerialData(Station& station);
// The call-time tests on the completed line in station.call.line.
void handleCallLine(Station& station);
// Seconds of silence after a line that began as the TNC's link-loss lines
// in a data step, after which the call ends as a lost link.
inline constexpr double kLinkDoubtSeconds = 10;
// From the main loop at every pass: ends the call whose held line was
// followed by silence for kLinkDoubtSeconds.
void checkLinkDoubt(Station& station);
// The link to the TNC itself failed (unplugged, server gone) during a call:
// the call ends now, its queues kept for the next one.
void loseLink(Station& station);
// Clears step, tncReady, connectSent, screenValid, monitorOn, callActive.
void endCall(Station& station);

}  // namespace kvt
