// Placeholder until this subsystem is built.
#include "screen/next_call_line.h"

namespace kvt {

void drawNextCallLine(Station&) {}
void buildNextCallTime(Station&) {}
void normaliseNextCallTime(Station&) {}
void adjustCallMinute(Station&) {}
void drawIdleTimes(Station&) {}

}  // namespace kvt
