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
std::string keyLegend();

// Writes text at row, col in attr, cut after column lastCol: the screen
// model wraps, and a long text from the air must never spill onto the next
// row (nor, in a traffic row, over the information column and the frame).
void writeClipped(Screen& screen, int row, int col, std::string_view text, Attr attr,
                  int lastCol = Screen::kCols);

}  // namespace kvt
