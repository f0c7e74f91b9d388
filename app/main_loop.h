// The main loop: one pass polls the keys, keeps the link, runs the call
// trigger, the connect and the time-out, draws, then waits in the one poll()
// for the next key, byte or whole second.
#pragma once

namespace kvt {

struct Station;

// One pass of the main loop, ending with the wait for the next key, byte or
// whole second.
void runPass(Station& station);
// Passes until an orderly stop.
void mainLoop(Station& station);

// Step 5 of the pass: the hour of the next call from the current entry's
// window and the current hour (keeps nextCallHour when no rule applies).
void chooseNextCallHour(Station& station, int currentHour);

}  // namespace kvt
