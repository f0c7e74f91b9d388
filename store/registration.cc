// Placeholder until this subsystem is built.
#include "store/registration.h"

namespace kvt {

void registerHeader(Station&, const std::string&, bool) {}
void registerBodyLine(Station&, const std::string&) {}

}  // namespace kvt
