/*
 * Draws the main screen into the kit's in-memory screen and compares the result cell by cell with
 * rows built by hand. Each test first sets the station kind, the schedule or the traffic table,
 * since a draw reads them once and later changes show only after another draw. Expected rows are
 * laid out piece by piece, a later piece covering an earlier one, just as the drawing code writes
 * them. The last test needs no kit and checks the clipping of a single write.
 */
#include "core/draw.h"
#include "screen/main_screen.h"

#include <gtest/gtest.h>

#include "screen/test_kit.h"
#include "screen/test_rows.h"
#include "screen/traffic_monitor.h"

namespace kvt {
namespace {

using testing::emptyTrafficRow;
using testing::readable;
using testing::Row;

class MainScreenTest : public ::testing::Test {
 protected:
  // Kind K selects the traffic table; a test that wants the banner must change the kind before it
  // draws.
  MainScreenTest() {
    ts.config.tncKind = 'K';
    ts.useScreenEntry();
  }
  std::string row(int n) const { return readable(ts.screen.rowText(n)); }
  // A frame line as written out in full: it must be exactly one row.
  static Row fullRow(std::string_view utf8) {
    // Counted after conversion, because a frame character takes three bytes in UTF-8 but one in
    // CP437.
    EXPECT_EQ(cp437FromUtf8(utf8).size(), 80u) << utf8;
    return Row(utf8);
  }

  ScreenKit ts;
};

TEST_F(MainScreenTest, KindKDrawsTheTrafficTableFrame) {
  ts.drawMainScreen();
  EXPECT_EQ(row(1), readable(Row().at(20, "Upload/Dowload automatico dei messaggi/files ")));
  // The credit line fills columns 19-52 and the version follows directly.
  const std::string credit = ts.screen.rowText(2).substr(18, 34);
  EXPECT_TRUE(credit.ends_with("Versione ")) << credit;
  // Columns count from 1 but the string from 0: 34 credit characters from column 19 end at 52, so
  // the version starts at column 53, index 52.
  EXPECT_EQ(ts.screen.rowText(2).substr(52, 12), "3.1 (900908)");
  EXPECT_EQ(row(3), readable(fullRow("╔══════════╤═════════╤════╤══╤════╤════════╤═══════════════════════════════════╗")));
  EXPECT_EQ(row(4), readable(fullRow("║    DA    │   PER   │ NF │NS│TIPO│  ORA   │     PACCHETTI INFORMATIVI         ║")));
  EXPECT_EQ(row(5), readable(fullRow("╠══════════╪═════════╪════╪══╪════╪════════╪═══════════════════════════════════╣")));
  for (int r = 6; r <= 20; ++r) EXPECT_EQ(row(r), readable(emptyTrafficRow())) << "row " << r;
  EXPECT_EQ(row(21), readable(fullRow("╚══════════╧═════════╧════╧══╧════╧════════╧═══════════════════════════════════╝")));
  EXPECT_EQ(row(24), readable(Row()));
  EXPECT_EQ(row(25), readable(Row()));
  for (int c = 1; c <= 80; ++c) {
    // The title is 45 characters with its closing blank, so columns 20 to 64 are bright.
    EXPECT_EQ(ts.screen.cell(1, c).attr, c >= 20 && c <= 64 ? Attr::Bright : Attr::Normal) << c;
    EXPECT_EQ(ts.screen.cell(23, c).attr, Attr::Reverse) << c;
  }
  // The rate of the status area: a blank trend sign, " 0 " in reverse.
  EXPECT_EQ(ts.screen.rowText(2).substr(73, 4), "  0 ");
  EXPECT_EQ(ts.screen.cell(2, 75).attr, Attr::Reverse);
}

TEST_F(MainScreenTest, LegendIsExactlyEightyCharacters) {
  const std::string& legend = keyLegend();
  ASSERT_EQ(legend.size(), 80u);
  EXPECT_EQ(legend, Row()
                        .at(1, "      H(elp)   Esc(ape)   L(ist)    I(ns)    M(ail)       ↑      ↓     +      - ")
                        .text());
  ts.drawMainScreen();
  EXPECT_EQ(ts.screen.rowText(23), legend);
}

TEST_F(MainScreenTest, NextCallLinePiecesStandAtTheirColumns) {
  struct Case {
    int entry;
    int shift;  // a two-digit number pushes every later piece one column right
  };
  for (const Case c : {Case{1, 0}, Case{10, 1}}) {
    // The added entries copy the first, so entries 1 and 10 differ on screen only by the width of
    // their number: " 10 " fills columns 20-23 and moves the call from 23 to 24.
    ts.schedule.entries.resize(10, ts.schedule.entries[0]);
    ts.schedule.entryCount = 10;
    ts.schedule.currentEntry = c.entry;
    ts.drawMainScreen();
    Row expected;
    expected.at(1, " Mi colleghero' con")
        .at(20, c.entry == 1 ? " 1 " : " 10 ")
        .at(23 + c.shift, "IW0ABC-1")
        .at(31 + c.shift, " (")
        .at(33 + c.shift, "FBB     ")
        .at(41 + c.shift, ")")
        .at(55 + c.shift, "alle ")
        .at(60 + c.shift, "07:05:00");
    EXPECT_EQ(row(22), readable(expected)) << "entry " << c.entry;
    EXPECT_EQ(ts.screen.cell(22, 1).attr, Attr::Bright);
    EXPECT_EQ(ts.wire.receive(), ReceiveMode::On);
  }
}

TEST_F(MainScreenTest, OtherKindDrawsTheBannerAndNoRate) {
  ts.config.tncKind = 'T';
  ts.drawMainScreen();
  std::string horizontal;
  for (int i = 0; i < 75; ++i) horizontal += "═";
  EXPECT_EQ(row(3), readable(Row().at(2, "╔" + horizontal + "╗")));
  EXPECT_EQ(row(20), readable(Row().at(2, "╚" + horizontal + "╝")));
  EXPECT_EQ(row(4), readable(Row().at(2, "║").at(78, "║")));
  int blocks = 0;
  // Row 4 was compared whole above; from here the letters may appear, so only the bars and the
  // permitted characters are checked.
  for (int r = 5; r <= 19; ++r) {
    const std::string text = ts.screen.rowText(r);
    EXPECT_EQ(text.substr(0, 3), cp437FromUtf8(" ║ ")) << "row " << r;
    EXPECT_EQ(text.substr(76, 4), cp437FromUtf8(" ║  ")) << "row " << r;
    for (int c = 4; c <= 76; ++c) {
      const char ch = text[static_cast<size_t>(c - 1)];
      EXPECT_TRUE(ch == ' ' || ch == '\xDF') << "row " << r << " col " << c;
      blocks += ch == '\xDF';
    }
  }
  EXPECT_GT(blocks, 100);  // the letters are there
  EXPECT_EQ(row(21), readable(Row()));
  // Kind K shows the frame rate here; comparing with a default cell also catches a leftover
  // attribute.
  for (int c = 74; c <= 79; ++c) EXPECT_EQ(ts.screen.cell(2, c), Cell{}) << c;
}

TEST_F(MainScreenTest, RedrawShowsTheRowsInUseWithoutArrowOrInformation) {
  // Index 0 is not drawn: table row i stands on screen row i + 5, so this one lands on row 6.
  TrafficRow& first = ts.traffic.rows[1];
  first = TrafficRow{"IW0ABC", "IK0XY", 12, "UI", "10:05:00"};
  ts.traffic.rows[2] = TrafficRow{std::string(120, 'X'), "DEST", 1000, "FRMR", "10:06:00"};
  // The redraw does not read this; it stops at the first row with an empty source, here row 3.
  ts.traffic.nextFreeRow = 3;
  ts.drawMainScreen();
  Row expected = emptyTrafficRow();
  expected.at(3, "IW0ABC").at(13, "IK0XY").at(23, "  12").at(31, "UI").at(36, "10:05:00");
  EXPECT_EQ(row(6), readable(expected));
  // A long source runs on under the cells drawn after it (as far as the
  // last separator: the information column and the frame stay); four
  // digits fill the count's cell without its sign blank.
  Row second = emptyTrafficRow();
  // The X's go in first, since the order decides what survives: 41 of the 120 reach column 43, and
  // after the later cells they still show in gaps such as columns 17-21 and 28-29.
  second.at(3, std::string(41, 'X')).at(12, "│").at(13, "DEST").at(22, "│").at(23, "1000 ");
  second.at(27, "│").at(30, "│").at(31, "FRMR").at(35, "│").at(36, "10:06:00").at(44, "│");
  EXPECT_EQ(row(7), readable(second));
  EXPECT_EQ(row(8), readable(emptyTrafficRow()));
}

TEST(WriteClipped, CutsAtColumnEighty) {
  Screen screen;
  // Columns 75 to 80 hold six characters, so G to J are dropped and must not wrap onto row 6.
  writeClipped(screen, 5, 75, "ABCDEFGHIJ", Attr::Normal);
  EXPECT_EQ(screen.rowTrimmed(5), std::string(74, ' ') + "ABCDEF");
  EXPECT_EQ(screen.rowTrimmed(6), "");
  writeClipped(screen, 26, 1, "X", Attr::Normal);  // off the screen: nothing
  writeClipped(screen, 1, 81, "X", Attr::Normal);
  EXPECT_EQ(screen.rowTrimmed(1), "");
}

}  // namespace
}  // namespace kvt
