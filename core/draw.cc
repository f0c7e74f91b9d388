#include "core/draw.h"

#include <algorithm>

namespace kvt {

void writeClipped(Screen& screen, int row, int col, std::string_view text, Attr attr, int lastCol) {
  lastCol = std::min(lastCol, Screen::kCols);
  if (row < 1 || row > Screen::kRows || col < 1 || col > lastCol) return;
  const size_t room = static_cast<size_t>(lastCol - col + 1);
  screen.writeAt(row, col, text.substr(0, room), attr);
}

void writeNoticeRow(Screen& screen, int row, const std::string& text) {
  std::string line = text.substr(0, Screen::kCols - 1);
  line.resize(Screen::kCols - 1, ' ');
  screen.writeAt(row, 1, line, Attr::Bright);
}

}  // namespace kvt
