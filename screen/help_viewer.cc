// Placeholder until this subsystem is built.
#include "screen/help_viewer.h"

namespace kvt {

void showHelp(Station&) {}

}  // namespace kvt
