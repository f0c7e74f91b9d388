#include "platform/screen.h"

#include <algorithm>
#include <cstring>

namespace kvt {

// Takes a stored row index, not a screen row.
void Screen::blankRow(size_t r) {
  std::memset(chars_[r].data(), ' ', kCols);
  std::memset(attrs_[r].data(), static_cast<int>(Attr::Normal), kCols);
}

void Screen::clear() {
  std::memset(chars_.data(), ' ', sizeof chars_);
  std::memset(attrs_.data(), static_cast<int>(Attr::Normal), sizeof attrs_);
  top_ = 0;
  row_ = 1;
  col_ = 1;
  pendingWrap_ = false;
  holdLastRow_ = false;
  attr_ = Attr::Normal;
  ++version_;
}

// Positions outside the screen move to the nearest edge. Dropping the pending wrap makes the next
// print start at this very cell.
void Screen::locate(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  pendingWrap_ = false;
}

void Screen::scrollUp() {
  blankRow(ringRow(1));  // the top row leaves and comes back as the bottom one
  // Moves on only after the old top row is blanked, since ringRow(1) depends on top_.
  top_ = top_ + 1 == kRows ? 0 : top_ + 1;
  ++version_;
}

void Screen::newLine() {
  pendingWrap_ = false;
  col_ = 1;
  const int bottom = holdLastRow_ ? kRows - 1 : kRows;
  if (row_ > bottom) row_ = bottom;
  if (row_ < bottom) {
    ++row_;
    return;
  }
  scrollUp();
  if (!holdLastRow_) return;
  // The held row went up with the others: it comes back to the bottom, and
  // the row that leaves room for the next line is blank.
  const size_t held = ringRow(kRows - 1), last = ringRow(kRows);
  chars_[last] = chars_[held];
  attrs_[last] = attrs_[held];
  blankRow(held);
}

void Screen::print(std::string_view bytes) {
  // A row's worth at a time: the frames and table rows are drawn on every
  // screen and every received line.
  size_t i = 0;
  while (i < bytes.size()) {
    // The wrap waits for another byte, so filling the last cell of the bottom row does not scroll
    // yet.
    if (pendingWrap_) newLine();
    const size_t n = std::min(static_cast<size_t>(kCols - col_ + 1), bytes.size() - i);
    const size_t r = ringRow(row_);
    std::memcpy(chars_[r].data() + (col_ - 1), bytes.data() + i, n);
    std::memset(attrs_[r].data() + (col_ - 1), static_cast<int>(attr_), n);
    i += n;
    col_ += static_cast<int>(n);
    if (col_ > kCols) {
      col_ = kCols;
      pendingWrap_ = true;
    }
  }
  ++version_;
}

void Screen::printLine(std::string_view bytes) {
  print(bytes);
  newLine();
}

void Screen::writeAt(int row, int col, std::string_view bytes, Attr a) {
  locate(row, col);
  setAttr(a);
  print(bytes);
}

// Nothing is clamped: row and col count from 1, and col - 1 + n must not exceed kCols.
void Screen::copyCells(int row, int col, size_t n, uint8_t* chars, Attr* attrs) const {
  const size_t r = ringRow(row);
  std::memcpy(chars, chars_[r].data() + (col - 1), n);
  std::memcpy(attrs, attrs_[r].data() + (col - 1), n);
}

void Screen::putCells(int row, int col, size_t n, const uint8_t* chars, const Attr* attrs) {
  const size_t r = ringRow(row);
  std::memcpy(chars_[r].data() + (col - 1), chars, n);
  std::memcpy(attrs_[r].data() + (col - 1), attrs, n);
  ++version_;
}

std::string Screen::rowText(int row) const {
  const auto& chars = chars_[ringRow(row)];
  return std::string(reinterpret_cast<const char*>(chars.data()), chars.size());
}

std::string Screen::rowTrimmed(int row) const {
  std::string out = rowText(row);
  // On a blank row the search returns npos, and adding 1 gives 0, so everything is erased.
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

}  // namespace kvt
