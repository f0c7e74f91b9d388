// The 80x25 character screen as a model of cells. Every byte is a code page
// 437 glyph: writing never interprets a control character, so text from the
// air cannot move the cursor or reach the terminal as a control sequence.
// Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvt {

enum class Attr : uint8_t { Normal, Bright, Reverse };

struct Cell {
  uint8_t ch = ' ';
  Attr attr = Attr::Normal;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen() { clear(); }

  // Blanks in Normal everywhere, cursor at 1,1, attribute Normal.
  void clear();
  void locate(int row, int col);
  void setAttr(Attr a) { attr_ = a; }
  Attr attr() const { return attr_; }
  int row() const { return row_; }
  int col() const { return col_; }
  // True after a byte was written in column 80: the next byte goes to column
  // 1 of the next row (scrolling at the bottom), the cursor stays put until then.
  bool wrapPending() const { return pendingWrap_; }

  // Writes bytes at the cursor in the current attribute; past column 80 the
  // text wraps to the next row, past row 25 the screen scrolls up.
  void print(std::string_view bytes);
  // print, then a line end.
  void printLine(std::string_view bytes);
  // Cursor to column 1 of the next row (scrolling at the bottom).
  void newLine();
  // While set, text scrolls in rows 1 to 24 and row 25 stays as it is (a
  // call's progress line); clear() sets it off.
  void holdLastRow(bool hold) { holdLastRow_ = hold; }
  bool lastRowHeld() const { return holdLastRow_; }
  // locate + setAttr + print, leaving the attribute set.
  void writeAt(int row, int col, std::string_view bytes, Attr a);

  // Always inlined, here and in ringRow: the fuzz targets' own checks read
  // the whole frame after every line and must not pay a traced call per cell.
  [[gnu::always_inline]] Cell cell(int row, int col) const {
    const size_t r = ringRow(row);
    return Cell{chars_[r][static_cast<size_t>(col - 1)], attrs_[r][static_cast<size_t>(col - 1)]};
  }
  // The 80 glyphs of a row, as they stand until the next change (the fuzz
  // targets' checks read a row's frame bars through it).
  [[gnu::always_inline]] const uint8_t* rowGlyphs(int row) const { return chars_[ringRow(row)].data(); }
  // n cells of a row from col on (all within the row), glyphs and
  // attributes apart: copied out, and put back as they are (the cursor and
  // the attribute stay as they were).
  void copyCells(int row, int col, size_t n, uint8_t* chars, Attr* attrs) const;
  void putCells(int row, int col, size_t n, const uint8_t* chars, const Attr* attrs);
  // The 80 bytes of a row.
  std::string rowText(int row) const;
  // A row with trailing blanks dropped (handy in tests).
  std::string rowTrimmed(int row) const;
  // Bumped on every change, so a display can tell when to redraw.
  uint64_t version() const { return version_; }
  // Every cell, the cursor, the attribute and the version.
  bool operator==(const Screen&) const = default;

 private:
  void scrollUp();
  // Screen row 1..25 in the arrays: the rows are a ring starting at top_, so
  // a scroll (one per line in a call) moves no cells. The glyphs and the
  // attributes are kept apart so that printing a run of bytes is one copy
  // and one fill rather than a loop over cells.
  [[gnu::always_inline]] size_t ringRow(int row) const {
    const int at = top_ + row - 1;
    return static_cast<size_t>(at >= kRows ? at - kRows : at);
  }
  void blankRow(size_t r);

  std::array<std::array<uint8_t, kCols>, kRows> chars_{};
  std::array<std::array<Attr, kCols>, kRows> attrs_{};
  int top_ = 0;
  int row_ = 1;
  int col_ = 1;
  bool pendingWrap_ = false;
  bool holdLastRow_ = false;
  Attr attr_ = Attr::Normal;
  uint64_t version_ = 0;
};

}  // namespace kvt
