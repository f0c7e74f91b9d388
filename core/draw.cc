#include "core/draw.h"

#include <algorithm>
#include <cstring>

namespace kvt {

void writeClipped(Screen& screen, int row, int col, std::string_view text, Attr attr, int lastCol) {
  lastCol = std::min(lastCol, Screen::kCols);
  if (row < 1 || row > Screen::kRows || col < 1 || col > lastCol) return;
  const size_t room = static_cast<size_t>(lastCol - col) + 1;
  screen.writeAt(row, col, text.substr(0, room), attr);
}

RowPainter::RowPainter(const Screen& screen, int row, int lastCol)
    : row_(row), lastCol_(std::min(lastCol, Screen::kCols)), valid_(row >= 1 && row <= Screen::kRows && lastCol_ >= 1) {
  if (valid_) screen.copyCells(row, 1, static_cast<size_t>(lastCol_), chars_, attrs_);
}

void RowPainter::write(int col, std::string_view text, Attr attr) {
  if (!valid_ || col < 1 || col > lastCol_) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(lastCol_ - col + 1));
  std::memcpy(chars_ + (col - 1), text.data(), n);
  std::memset(attrs_ + (col - 1), static_cast<int>(attr), n);
  const int end = col + static_cast<int>(n);
  first_ = first_ == 0 ? col : std::min(first_, col);
  end_ = std::max(end_, end);
  lastPieceCol_ = col;
  lastPieceSize_ = n;
  lastPieceAttr_ = attr;
}

void RowPainter::paint(Screen& screen) const {
  if (first_ == 0) return;
  // Every column from the first written to the last, as the pieces left
  // them; the cells between pieces that no piece covered keep what they held.
  screen.putCells(row_, first_, static_cast<size_t>(end_ - first_), chars_ + (first_ - 1), attrs_ + (first_ - 1));
  // The last piece again: its cells already hold it, and the cursor and
  // attribute end where that call left them.
  screen.writeAt(row_, lastPieceCol_,
                 std::string_view(reinterpret_cast<const char*>(chars_) + (lastPieceCol_ - 1), lastPieceSize_),
                 lastPieceAttr_);
}

std::string cutAtWord(const std::string& text, size_t width) {
  if (text.size() <= width) return text;
  // At the last blank that leaves most of the row; a text without one is cut.
  const size_t blank = text.rfind(' ', width);
  if (blank == std::string::npos || blank < width / 2) return text.substr(0, width);
  return text.substr(0, text.find_last_not_of(' ', blank) + 1);
}

void writeNoticeRow(Screen& screen, int row, const std::string& text) {
  std::string line = cutAtWord(text, Screen::kCols - 1);
  line.resize(Screen::kCols - 1, ' ');
  screen.writeAt(row, 1, line, Attr::Bright);
}

}  // namespace kvt
