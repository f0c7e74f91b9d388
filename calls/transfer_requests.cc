// Placeholder until this subsystem is built.
#include "calls/transfer_requests.h"

namespace kvt {

void requestTransfers(Station&) {}

}  // namespace kvt
