// Placeholder until this subsystem is built.
#include "calls/download.h"

namespace kvt {

void startDownloads(Station&) {}
void downloadLine(Station&, const std::string&) {}

}  // namespace kvt
