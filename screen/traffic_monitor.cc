// Placeholder until this subsystem is built.
#include "screen/traffic_monitor.h"

namespace kvt {

void clearTrafficTable(TrafficTable&) {}
bool processMonitorLine(Station&) { return true; }
void showMonitorLine(Station&) {}
void assignRow(Station&, const std::string&) {}
void updateFrameRate(Station&) {}

}  // namespace kvt
