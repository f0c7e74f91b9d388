// Placeholder until this subsystem is built.
#include "calls/upload.h"

namespace kvt {

void startMessages(Station&) {}
void messageTextLine(Station&, const std::string&) {}
void startUploads(Station&) {}
void uploadLine(Station&, const std::string&) {}

}  // namespace kvt
