// Placeholder until this subsystem is built.
#include "app/startup.h"
#include "app/station.h"

namespace kvt {

bool startUp(Station&) { return false; }
void runPass(Station&) {}
void mainLoop(Station&) {}
void endProgram(Station&) {}
void trafficDump(Station&) {}
void takeStamps(Station&) {}

}  // namespace kvt
