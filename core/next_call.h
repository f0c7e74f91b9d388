// The call shown on the next-call line (row 22): which entry, its node text
// and when. The main loop and the entry selection set it from the schedule,
// the "+" and "-" keys move its minute, housekeeping reads its time, and the
// screen draws it; so it stands on the floor they all share.
#pragma once

#include <string>

namespace kvt {

struct NextCall {
  std::string nextCallTime;  // hh:mm:ss, empty = rebuild
  int nextCallHour = 0;
  int callMinute = 0;
  double callMinSecValue = 0;
  // The node part of the current entry's line (its "via" text).
  std::string viaText;
  // The entry of the call shown (0 = the current one).
  int nextCallEntry = 0;
};

}  // namespace kvt
