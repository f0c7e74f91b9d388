#include "ax25/monitor_line.h"

namespace kvt {

std::string monitorLines(const Ax25Frame&) { return {}; }

}  // namespace kvt
