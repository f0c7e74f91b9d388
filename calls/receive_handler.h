// Everything the TNC sends arrives here: each line goes to the traffic
// monitor between calls or to the call's dialogue.
#pragma once

#include <string>

#include "tnc/receive_notification.h"

namespace kvt {

struct Station;

// One completed line: to the monitor between calls, to the call otherwise.
// False ends this notification (the monitor of kinds other than "K").
bool handleReceivedLine(Station& station);
// The receive notification with this handler, as the main loop runs it at
// its step boundaries, then the BBS pager's watch (calls/pager.h). Never
// re-entered.
void serviceLink(Station& station);
// Reads waiting bytes, handling every completed line.
void onSerialData(Station& station);
// The call-time tests on the completed line in lineBuffer.
void handleCallLine(Station& station);
// Clears step, tncReady, connectSent, screenValid, monitorOn, callActive.
void endCall(Station& station);

}  // namespace kvt
