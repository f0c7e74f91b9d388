// Placeholder until this subsystem is built.
#include "store/composition.h"

namespace kvt {

void composeMessage(Station&) {}

}  // namespace kvt
