// Row 22: which BBS is called next and when, and the "+" / "-" adjust.
#pragma once

#include <string>

namespace kvt {

struct Station;

// Row 22 from column 1: the entry of loop.nextCallEntry (the current one
// when 0 or out of range) with its BBS, software and node, and nextCallTime.
void drawNextCallLine(Station& station);
// Builds nextCallTime from nextCallHour, callMinute and callMinSecValue.
void buildNextCallTime(Station& station);
// Wraps callMinute into 0-59 and turns the blanks of nextCallTime into "0".
void normaliseNextCallTime(Station& station);
// After "+" or "-" changed callMinute.
void adjustCallMinute(Station& station);
// The idle display: next call time and the time of day on row 22.
void drawIdleTimes(Station& station);

}  // namespace kvt
