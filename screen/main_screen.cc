// Placeholder until this subsystem is built.
#include "screen/main_screen.h"

namespace kvt {

void drawMainScreen(Station&) {}
void drawStatusArea(Station&) {}
std::string keyLegend() { return {}; }

}  // namespace kvt
