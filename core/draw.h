// Drawing on the screen model, shared by every screen.
#pragma once

#include <string>
#include <cstdint>
#include <string_view>

#include "platform/screen.h"

namespace kvt {

// Writes text at row, col in attr, cut after column lastCol: the screen
// model wraps, and a long text from the air must never spill onto the next
// row (nor, in a traffic row, over the information column and the frame).
void writeClipped(Screen& screen, int row, int col, std::string_view text, Attr attr,
                  int lastCol = Screen::kCols);

// One row drawn in many clipped pieces, as a run of writeClipped calls on
// that row with that lastCol would draw it, but put on the screen in as few
// writes as its attributes allow: a traffic row is a dozen pieces, drawn
// for every frame heard. The screen ends exactly as after those calls,
// cursor and attribute included.
class RowPainter {
 public:
  RowPainter(const Screen& screen, int row, int lastCol = Screen::kCols);
  // As writeClipped(screen, row, col, text, attr, lastCol).
  void write(int col, std::string_view text, Attr attr);
  void paint(Screen& screen) const;

 private:
  int row_;
  int lastCol_;
  bool valid_;
  int first_ = 0;  // columns written, 1-based; first_ 0 = none yet
  int end_ = 0;    // one past the last
  uint8_t chars_[Screen::kCols];
  Attr attrs_[Screen::kCols];
  // The last piece, written again at the end for the cursor and attribute.
  int lastPieceCol_ = 0;
  size_t lastPieceSize_ = 0;
  Attr lastPieceAttr_ = Attr::Normal;
};

// Writes text on a whole row (columns 1 to 79) in Bright, blanked after it.
void writeNoticeRow(Screen& screen, int row, const std::string& text);
// text cut to width at a word's end (the last blank within it), not in the
// middle of a word; a text with no blank in the second half of the width is
// cut at the width.
std::string cutAtWord(const std::string& text, size_t width);

}  // namespace kvt
