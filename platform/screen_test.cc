#include "platform/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kvt {
namespace {

TEST(Screen, WrapsPastColumnEighty) {
  Screen s;
  s.locate(1, 75);
  // From column 75, six bytes fill columns 75 to 80 and the other four take columns 1 to 4 of row
  // 2, so the cursor ends at column 5.
  s.print("0123456789");
  EXPECT_EQ(s.rowText(1).substr(74), "012345");
  EXPECT_EQ(s.rowTrimmed(2), "6789");
  EXPECT_EQ(s.row(), 2);
  EXPECT_EQ(s.col(), 5);
}

TEST(Screen, AFullRowThenALineEndMovesOneRowOnly) {
  Screen s;
  // The 80th byte leaves only a pending wrap. The line end must use that wrap up rather than add
  // to it, or the cursor would land on row 3.
  s.printLine(std::string(80, 'x'));
  EXPECT_EQ(s.row(), 2);
  EXPECT_EQ(s.col(), 1);
  s.print("y");
  EXPECT_EQ(s.rowTrimmed(2), "y");
  EXPECT_EQ(s.rowTrimmed(3), "");
}

TEST(Screen, ScrollsPastRowTwentyFive) {
  Screen s;
  for (int r = 1; r <= 25; ++r) s.writeAt(r, 1, "riga " + std::to_string(r), r == 25 ? Attr::Bright : Attr::Normal);
  s.newLine();
  EXPECT_EQ(s.rowTrimmed(1), "riga 2");
  EXPECT_EQ(s.rowTrimmed(24), "riga 25");
  EXPECT_EQ(s.cell(24, 1).attr, Attr::Bright);
  EXPECT_EQ(s.rowTrimmed(25), "");
  // writeAt left Bright as the current attribute, yet the row scrolled in must be blank in Normal.
  EXPECT_EQ(s.cell(25, 1).attr, Attr::Normal);
  EXPECT_EQ(s.row(), 25);
  // Text running off the bottom right scrolls too.
  s.locate(25, 80);
  s.print("ab");
  EXPECT_EQ(s.rowText(24)[79], 'a');
  EXPECT_EQ(s.rowTrimmed(25), "b");
}

TEST(Screen, ManyScrollsKeepTheRowsInOrderAndClearStartsAfresh) {
  // Past two whole screens of lines, and a stop at each point of the turn.
  for (int lines : {24, 25, 26, 49, 50, 51, 77}) {
    Screen s;
    for (int n = 1; n <= lines; ++n) s.printLine("riga " + std::to_string(n));
    const int first = std::max(1, lines - 23);
    for (int r = 1; r <= 25; ++r) {
      const int n = first + r - 1;
      EXPECT_EQ(s.rowTrimmed(r), n <= lines ? "riga " + std::to_string(n) : "") << lines << " lines, row " << r;
      // The row's glyphs in place are the same row, wherever the ring starts.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.rowGlyphs(r)), Screen::kCols), s.rowText(r))
          << lines << " lines, row " << r;
    }
    s.writeAt(1, 1, "x", Attr::Bright);
    s.clear();
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.rowTrimmed(r), "") << lines << " lines, row " << r;
    s.writeAt(3, 2, "y", Attr::Reverse);
    EXPECT_EQ(s.rowText(3)[1], 'y');
    EXPECT_EQ(s.cell(3, 2).attr, Attr::Reverse);
    EXPECT_EQ(s.cell(1, 1).attr, Attr::Normal);
  }
}

TEST(Screen, EveryByteIsStoredAsItIsAndMovesTheCursorByOne) {
  Screen s;
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  s.print(all);
  // Byte 80 is the first to wrap: 80 / 80 and 80 % 80 give row 2, column 1.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(s.cell(1 + b / 80, 1 + b % 80).ch, b);
  EXPECT_EQ(s.row(), 4);  // 256 = 3 * 80 + 16: no CR, LF, BS or ESC acted
  EXPECT_EQ(s.col(), 17);
}

TEST(Screen, WriteAtKeepsTheAttributeAndClearResetsAll) {
  Screen s;
  const uint64_t v = s.version();
  s.writeAt(5, 10, "AB", Attr::Reverse);
  EXPECT_GT(s.version(), v);
  EXPECT_EQ(s.attr(), Attr::Reverse);
  s.print("C");
  EXPECT_EQ(s.cell(5, 12), (Cell{'C', Attr::Reverse}));
  s.locate(0, 99);  // out of range: held at the edge
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 80);
  s.clear();
  EXPECT_EQ(s.cell(5, 10), Cell{});
  EXPECT_EQ(s.attr(), Attr::Normal);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 1);
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

// A call's progress line on row 25 stays put while its dialogue scrolls
// above it, and clear() lets the whole screen scroll again.
TEST(Screen, AHeldLastRowStaysWhileTheRestScrolls) {
  Screen s;
  s.holdLastRow(true);
  s.writeAt(25, 1, "stato", Attr::Reverse);
  s.locate(1, 1);
  for (int i = 1; i <= 30; ++i) s.printLine("riga " + std::to_string(i));
  EXPECT_EQ(s.rowTrimmed(25), "stato");
  EXPECT_EQ(s.cell(25, 1).attr, Attr::Reverse);
  EXPECT_EQ(s.rowTrimmed(23), "riga 30");
  EXPECT_EQ(s.rowTrimmed(24), "");
  EXPECT_EQ(s.rowTrimmed(1), "riga 8");
  // A line printed with the cursor left on row 25 goes above it too.
  s.locate(25, 1);
  s.newLine();
  EXPECT_EQ(s.rowTrimmed(25), "stato");
  s.clear();
  EXPECT_FALSE(s.lastRowHeld());
  for (int i = 1; i <= 26; ++i) s.printLine("x" + std::to_string(i));
  EXPECT_EQ(s.rowTrimmed(24), "x26");
}

}  // namespace
}  // namespace kvt
