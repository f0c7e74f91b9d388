// Placeholder until this subsystem is built.
#include "calls/receive_handler.h"
#include "app/station.h"

namespace kvt {

void serviceLink(Station&) {}
void onSerialData(Station&) {}
void handleCallLine(Station&) {}
void endCall(Station&) {}

}  // namespace kvt
