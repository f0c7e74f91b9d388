// The monitor lines a command-mode TNC prints for a heard frame:
//   "IW2BBS>IW2ABC,IR2UFV*: <I01>" then, for I and UI frames with text, the
// text on the following line(s). This is the form the traffic monitor reads.
#pragma once

#include <string>

#include "ax25/frame.h"

namespace kvt {

// The header line, then the text of I/UI frames, each line ended by CR.
std::string monitorLines(const Ax25Frame& f);

}  // namespace kvt
