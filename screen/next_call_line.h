// Row 22: which BBS is called next and when, and the "+" / "-" adjust.
#pragma once

#include "core/config.h"
#include "core/next_call.h"
#include "core/wire.h"
#include "platform/clock.h"
#include "platform/screen.h"

namespace kvt {

// Row 22 from column 1: the entry of next.nextCallEntry (the current one
// when 0 or out of range) with its BBS, software and node, and
// nextCallTime. Ends with the receive notification on.
void drawNextCallLine(Screen& screen, Wire& wire, const Schedule& schedule, const NextCall& next);
// Builds nextCallTime from nextCallHour, callMinute and callMinSecValue.
void buildNextCallTime(NextCall& next);
// Wraps callMinute into 0-59 and turns the blanks of nextCallTime into "0".
void normaliseNextCallTime(NextCall& next);
// After "+" or "-" changed callMinute.
void adjustCallMinute(NextCall& next, Screen& screen);
// The idle display: next call time and the time of day on row 22.
void drawIdleTimes(NextCall& next, Screen& screen, const Clock& clock);

}  // namespace kvt
