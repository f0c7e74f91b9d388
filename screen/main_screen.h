// The main screen: title, traffic table frame or banner, next-call line,
// key legend.
#pragma once

#include <string>
#include <string_view>

#include "platform/screen.h"

namespace kvt {

struct Station;

void drawMainScreen(Station& station);
void drawStatusArea(Station& station);

// The key legend of row 23, exactly 80 bytes.
const std::string& keyLegend();

}  // namespace kvt
