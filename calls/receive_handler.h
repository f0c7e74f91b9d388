// Everything the TNC sends arrives here: bytes become lines, and each line
// goes to the traffic monitor between calls or to the call's dialogue.
#pragma once

#include <string>

namespace kvt {

struct Station;

inline constexpr size_t kLineLimit = 254;
// The longest stretch of work one notification does before it hands back
// to the main loop, even while bytes keep arriving.
inline constexpr double kReceiveSliceSeconds = 0.05;
inline constexpr int kBytesBetweenSliceChecks = 64;

// The receive notification: runs onSerialData when the notification is On
// and bytes wait. Called at the step boundaries of the main loop and of the
// key dialogues. Never re-entered.
void serviceLink(Station& station);
// Reads waiting bytes, handling every completed line.
void onSerialData(Station& station);
// The call-time tests on the completed line in lineBuffer.
void handleCallLine(Station& station);
// Clears step, tncReady, connectSent, screenValid, monitorOn, callActive.
void endCall(Station& station);

}  // namespace kvt
