// Monitored frames of a software TNC turned into the monitor lines of a
// command-mode TNC. direwolf describes a heard frame as
//   " 1:Fm IW2BBS To IW2ABC Via IR2UFV* <I S0 R1 pid=0xF0 Len=19 P=0 >[19:11:02]" CR
// then the information, then CR NUL. A hardware TNC writes
//   "IW2BBS>IW2ABC,IR2UFV*: <I01>" CR
// and the information on the lines after it, which is what the traffic
// monitor reads.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

// The header line and information lines, each ended by CR; empty when the
// text is no frame description.
std::string tncMonitorText(std::string_view agwText);

}  // namespace kvt
