// Drawing on the screen model, shared by every screen.
#pragma once

#include <string>
#include <string_view>

#include "platform/screen.h"

namespace kvt {

// Writes text at row, col in attr, cut after column lastCol: the screen
// model wraps, and a long text from the air must never spill onto the next
// row (nor, in a traffic row, over the information column and the frame).
void writeClipped(Screen& screen, int row, int col, std::string_view text, Attr attr,
                  int lastCol = Screen::kCols);

// Writes text on a whole row (columns 1 to 79) in Bright, blanked after it.
void writeNoticeRow(Screen& screen, int row, const std::string& text);

}  // namespace kvt
