// Placeholder until this subsystem is built.
#include "app/config.h"
#include "app/station.h"

namespace kvt {

// These versions ignore their arguments, except upperCase, which returns its text unchanged.
// Callers get false from loadConfig and null from selectProfile, and must be ready for both.
double leadingNumber(std::string_view) { return 0; }
std::string upperCase(std::string_view t) { return std::string(t); }
SoftwareProfile parseProfile(std::string_view) { return {}; }
ScheduleEntry parseScheduleLine(std::string_view) { return {}; }
void completeEntry(ScheduleEntry&) {}
bool loadConfig(Station&) { return false; }
void loadSchedule(Station&) {}
const SoftwareProfile* selectProfile(const Station&, const ScheduleEntry&) { return nullptr; }

}  // namespace kvt
