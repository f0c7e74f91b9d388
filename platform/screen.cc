#include "platform/screen.h"

#include <algorithm>

namespace kvt {

namespace {
// Copied whole rather than filled cell by cell: clearing and scrolling are
// the commonest screen operations and a copy is one block move.
constexpr std::array<Cell, Screen::kCols> kBlankRow{};
}  // namespace

void Screen::clear() {
  for (auto& r : cells_) r = kBlankRow;
  top_ = 0;
  row_ = 1;
  col_ = 1;
  pendingWrap_ = false;
  attr_ = Attr::Normal;
  ++version_;
}

void Screen::locate(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  pendingWrap_ = false;
}

void Screen::scrollUp() {
  rowCells(1) = kBlankRow;  // the top row leaves and comes back as the bottom one
  top_ = top_ + 1 == kRows ? 0 : top_ + 1;
  ++version_;
}

void Screen::newLine() {
  pendingWrap_ = false;
  col_ = 1;
  if (row_ == kRows) {
    scrollUp();
  } else {
    ++row_;
  }
}

void Screen::print(std::string_view bytes) {
  // A row's worth at a time: the frames and table rows are drawn on every
  // screen and every received line.
  size_t i = 0;
  while (i < bytes.size()) {
    if (pendingWrap_) newLine();
    const size_t n = std::min(static_cast<size_t>(kCols - col_ + 1), bytes.size() - i);
    Cell* cell = rowCells(row_).data() + (col_ - 1);
    for (size_t k = 0; k < n; ++k) cell[k] = Cell{static_cast<uint8_t>(bytes[i + k]), attr_};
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

std::string Screen::rowText(int row) const {
  std::string out(kCols, ' ');
  for (int c = 0; c < kCols; ++c) out[c] = static_cast<char>(rowCells(row)[c].ch);
  return out;
}

std::string Screen::rowTrimmed(int row) const {
  std::string out = rowText(row);
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

}  // namespace kvt
