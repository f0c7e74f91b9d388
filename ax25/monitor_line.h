// The monitor lines a command-mode TNC prints for a heard frame:
//   "IW2BBS>IW2ABC,IR2UFV*: <I01>" then, for I and UI frames with text, the
// text on the following line(s). This is the form the traffic monitor reads.
#pragma once

#include <string>
#include <string_view>

#include "ax25/frame.h"

namespace kvt {

// Appends the text of a heard frame as the lines after its header: the text
// stops at the first NUL and its trailing line ends become one CR; nothing
// when no text is left. The AGW monitor's lines follow the same rule.
void appendMonitorText(std::string& out, std::string_view info);

// The header line, then the text of I/UI frames, each line ended by CR.
std::string monitorLines(const Ax25Frame& f);

}  // namespace kvt
