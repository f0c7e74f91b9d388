// Start-up, the main loop and the orderly end.
#pragma once

namespace kvt {

struct Station;

// Runs start-up; false when the program must end (station.stopMessage).
bool startUp(Station& station);
// One pass of the main loop, ending with the wait for the next key, byte or
// whole second.
void runPass(Station& station);
// Passes until an orderly stop.
void mainLoop(Station& station);
// Escape: disconnect when a call is set up, dump the traffic table, clear.
void endProgram(Station& station);
void trafficDump(Station& station);
void takeStamps(Station& station);

// Step 5 of the pass: the hour of the next call from the current entry's
// window and the current hour (keeps nextCallHour when no rule applies).
void chooseNextCallHour(Station& station, int currentHour);
// Rows 24 and 25: the start-up notice about KVT.CNF / KVT.DAT and the state
// of the port; the cursor and attribute are left as they were.
void showNotices(Station& station);

}  // namespace kvt
