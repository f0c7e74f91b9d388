// The main loop: one pass polls the keys, keeps the link, runs the call
// trigger, the connect and the time-out, draws, then waits in the one poll()
// for the next key, byte or whole second.
#pragma once

#include <vector>

#include "core/call_schedule.h"

namespace kvt {

struct Station;

// One pass of the main loop, ending with the wait for the next key, byte or
// whole second.
void runPass(Station& station);
// Passes until an orderly stop.
void mainLoop(Station& station);

// When each entry of the schedule is called: with CALLS=ALL every entry at
// its own minute (as "+" and "-" left it) and second; otherwise the current
// entry alone at callMinute and the second of callMinSecValue.
std::vector<CallTiming> callTimings(const Station& station);

// The "I" key's dialogue; the phase whose list it replaced starts again
// (or has nothing to do when the list is gone).
void takeTransferRequests(Station& station);

// The call made next, from the schedule and the clock: sets nextCallEntry,
// nextCallHour and nextCallTime (empty when no window holds an hour), and
// redraws the next-call line when it names another entry than before.
void refreshNextCall(Station& station);

}  // namespace kvt
