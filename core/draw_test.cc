/*
 * Draws the same pieces twice, once with direct writeClipped calls and once through a RowPainter,
 * and demands that the two screens match in cells, cursor, attribute and pending wrap. Both start
 * from the same busy screen, so a cell wrongly blanked or overwritten shows. A second group checks
 * where a long notice is cut.
 */
#include "core/draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvt {
namespace {

// The arguments of one write; row and lastCol belong to the whole case.
struct Piece {
  int col;
  std::string text;
  Attr attr;
};

// A screen with something in every cell of row 7, some of it not Normal, so
// that cells no piece covers show whether they were kept; scrolled first, so
// that its rows do not start at the top of its store.
Screen busyScreen() {
  Screen s;
  s.locate(25, 1);
  for (int i = 0; i < 3; ++i) s.printLine("scrolled");
  s.writeAt(7, 1, std::string(80, 'o'), Attr::Reverse);
  s.writeAt(7, 20, std::string(10, 'b'), Attr::Bright);
  s.writeAt(3, 5, "elsewhere", Attr::Bright);
  return s;
}

void expectSameScreen(const Screen& a, const Screen& b) {
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= Screen::kCols; ++c) {
      // ASSERT leaves this function at the first differing cell, so one fault does not print a
      // message for every cell after it.
      ASSERT_EQ(a.cell(r, c), b.cell(r, c)) << "row " << r << " col " << c;
    }
  }
  // Equal cells are not enough: the next text printed goes on from this state.
  EXPECT_EQ(a.row(), b.row());
  EXPECT_EQ(a.col(), b.col());
  EXPECT_EQ(a.attr(), b.attr());
  EXPECT_EQ(a.wrapPending(), b.wrapPending());
}

TEST(RowPainter, DrawsAsTheClippedWritesWould) {
  struct Case {
    const char* what;
    int row;
    int lastCol;
    std::vector<Piece> pieces;
  } cases[] = {
      {"a traffic row", 7, 44,
       {{1, "|", Attr::Normal}, {2, ">", Attr::Bright}, {3, "IW0ABC-1 ", Attr::Normal}, {12, "|", Attr::Normal},
        {13, "IK0XY    ", Attr::Normal}, {22, "|", Attr::Normal}, {23, "   1 ", Attr::Normal}, {27, "|", Attr::Normal},
        {28, " 5", Attr::Normal}, {30, "|", Attr::Normal}, {31, "I    ", Attr::Normal}, {35, "|", Attr::Normal},
        {36, "10:00:00", Attr::Normal}, {44, "|", Attr::Normal}}},
      {"long texts spill under later pieces and stop at the last column", 7, 44,
       {{3, std::string(60, 'S'), Attr::Normal}, {12, "|", Attr::Normal}, {28, std::string(30, 'q'), Attr::Bright},
        {30, "|", Attr::Normal}}},
      {"gaps keep their cells; the last piece is not the rightmost", 7, 44,
       {{40, "right", Attr::Normal}, {5, "mid", Attr::Bright}, {10, "", Attr::Normal}}},
      {"pieces out of range are dropped", 7, 44,
       {{0, "zero", Attr::Normal}, {45, "past", Attr::Normal}, {44, "end", Attr::Bright}, {-3, "x", Attr::Normal}}},
      {"up to column 80, where the cursor waits to wrap", 7, 80,
       {{70, std::string(20, 'w'), Attr::Normal}, {1, "a", Attr::Bright}, {75, "tail!", Attr::Reverse}}},
      {"a lastCol past the screen counts as 80", 7, 200, {{78, "abcdef", Attr::Normal}}},
      {"an empty last piece only moves the cursor", 7, 44, {{3, "abc", Attr::Bright}, {20, "", Attr::Normal}}},
      {"nothing at all", 7, 44, {}},
      {"a row off the screen", 26, 44, {{1, "x", Attr::Normal}}},
      {"row 0", 0, 44, {{1, "x", Attr::Normal}}},
  };
  // In the case with gaps, "mid" fills columns 5 to 7 and "right" 40 to 44; 8 to 39 must keep the
  // busy row, and the cursor must end at 10, where the empty last piece stands.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen expected = busyScreen();
    for (const Piece& p : c.pieces) writeClipped(expected, c.row, p.col, p.text, p.attr, c.lastCol);
    Screen painted = busyScreen();
    // The painter copies the row when it is built, so the screen must already hold its content
    // here.
    RowPainter row(painted, c.row, c.lastCol);
    for (const Piece& p : c.pieces) row.write(p.col, p.text, p.attr);
    row.paint(painted);
    expectSameScreen(painted, expected);
  }
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

// A long notice is cut at a word's end, never inside one.
TEST(NoticeRow, ALongNoticeIsCutAtAWord) {
  const std::string words = "KVT.CNF, riga P (FBB     ): opzione sconosciuta PAGINATORE=SI, opzione sconosciuta LUNGHEZZA";
  // The last blank at or before index 79 is at 70, past half the width, so the first 70 characters
  // stay and "sconosciuta" is dropped whole.
  EXPECT_EQ(cutAtWord(words, 79), "KVT.CNF, riga P (FBB     ): opzione sconosciuta PAGINATORE=SI, opzione");
  EXPECT_EQ(cutAtWord("breve", 79), "breve");
  // With no blank to cut at, the text is cut at the width itself.
  EXPECT_EQ(cutAtWord(std::string(100, 'x'), 79), std::string(79, 'x'));
  Screen screen;
  writeNoticeRow(screen, 24, words);
  EXPECT_EQ(screen.rowTrimmed(24), "KVT.CNF, riga P (FBB     ): opzione sconosciuta PAGINATORE=SI, opzione");
}

}  // namespace
}  // namespace kvt
