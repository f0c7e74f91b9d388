// The orderly end of the program (Escape, a stop signal).
#pragma once

namespace kvt {

struct Station;

// Disconnects a call that is set up, appends the traffic table to KVT.CAN,
// clears the screen, closes what is open and stops the loop.
void endProgram(Station& station);
// The traffic table appended to KVT.CAN, one line a station heard.
void trafficDump(Station& station);

}  // namespace kvt
