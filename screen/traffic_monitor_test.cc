#include "screen/traffic_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "screen/test_kit.h"
#include "screen/main_screen.h"
#include "screen/test_rows.h"

namespace kvt {
namespace {

using testing::emptyTrafficRow;
using testing::readable;
using testing::Row;

class MonitorTest : public ::testing::Test {
 protected:
  MonitorTest() {
    ts.config.tncKind = 'K';
    ts.config.beep = 'S';
    ts.useScreenEntry();
    ts.clock.setTimeOfDay(10, 5, 0);
    ts.drawMainScreen();
    ts.tone.frequencies.clear();
  }

  // One completed line from the TNC.
  void hear(std::string_view line) {
    received = std::string(line);
    EXPECT_TRUE(ts.monitor().processMonitorLine(received));
    EXPECT_TRUE(received.empty());
  }
  std::string received;  // the line as the receive path hands it on
  std::string row(int n) const { return readable(ts.screen.rowText(n)); }
  // Notes sounded since the last call (a tune ends each note with silence).
  // The queued ones are let sound first; the wall clock is then put back to
  // the time the cases expect.
  int notes() {
    for (int i = 0; i < 100 && !ts.waiter.tones.idle(); ++i) ts.waiter.waitUntil(std::numeric_limits<double>::infinity(), false);
    ts.clock.setTimeOfDay(10, 5, 0);
    const int n = static_cast<int>(std::count_if(ts.tone.frequencies.begin(), ts.tone.frequencies.end(),
                                                 [](double f) { return f > 0; }));
    ts.tone.frequencies.clear();
    return n;
  }
  std::string info(int screenRow) const { return ts.screen.rowText(screenRow).substr(44, 34); }

  ScreenKit ts;
};

TEST_F(MonitorTest, HeadersFillTheirRow) {
  struct Case {
    const char* line;
    const char* destination;  // as the PER cell shows it
    const char* sequence;     // the NS cell, two columns
    const char* type;
    int tally;
    bool info;  // the line's own first 34 characters stand in the information column
  };
  const Case cases[] = {
      {"IW0ABC>IK0XY: <RR1>", "IK0XY", " 1", "RR", 1, false},
      {"IW0ABC>BEACON,IR0DIG*: <UI>:", "BEACON,IR", "  ", "UI", 1, true},
      {"IW0ABC>IK0XY: <I R3 S5>", "IK0XY", " R", "I", 1, true},
      {"IW0ABC>IK0XY: <DM>", "IK0XY", "  ", "DM", 1, false},  // no D in a DM
      {"IW0ABC>IK0XY: <D>", "IK0XY", "  ", "D", 1, false},
      {"iw0abc>ik0xy: <rr5>", "ik0xy", " 5", "rr", 1, false},
      {"iw0abc>ik0xy: <dm>", "ik0xy", "  ", "dm", 1, false},
      {"iw0abc>ik0xy: <ui>", "ik0xy", "  ", "ui", 1, true},
      {"IW0ABC>IK0XY: <C> <UA>", "IK0XY", "  ", "C", 2, false},  // the later token in table order decides
      {"IW0ABC>: <RNR12345>", "", "12", "RNR", 1, false},        // empty destination; long sequence cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ts.traffic = TrafficTable{};
    ts.drawMainScreen();
    notes();
    hear(c.line);
    const std::string source(std::string_view(c.line).substr(0, std::string_view(c.line).find('>')));
    Row expected = emptyTrafficRow();
    expected.at(2, "→").at(3, source).at(13, c.destination).at(23, "   1").at(28, c.sequence);
    expected.at(31, c.type).at(36, "10:05:00");
    if (c.info) expected.at(45, std::string_view(c.line).substr(0, 34));
    EXPECT_EQ(row(6), readable(expected));
    EXPECT_EQ(row(7), readable(emptyTrafficRow()));
    const TrafficRow& r = ts.traffic.rows[1];
    EXPECT_EQ(r.source, source);
    EXPECT_EQ(r.destination, c.destination);
    EXPECT_EQ(r.frameType, c.type);
    EXPECT_EQ(r.frameCount, 1);
    EXPECT_EQ(r.lastHeard, "10:05:00");
    EXPECT_EQ(ts.traffic.frameTally, c.tally);
    EXPECT_EQ(ts.traffic.infoPending, c.info);
    EXPECT_EQ(ts.screen.cell(6, 2).attr, Attr::Bright);
    // The click for the header, and again for the information text.
    EXPECT_EQ(notes(), c.info ? 2 : 1);
  }
}

TEST_F(MonitorTest, InformationLinesReplaceTheCellUntilTheNextHeader) {
  hear("IW0ABC>BEACON: <UI>:");
  hear("Hello from the mountain");
  EXPECT_EQ(info(6), Row().at(1, "Hello from the mountain").text().substr(0, 34));
  hear(std::string(60, 'Z'));  // only 34 characters fit
  EXPECT_EQ(info(6), std::string(34, 'Z'));
  EXPECT_EQ(ts.screen.rowText(6).substr(78, 2), cp437FromUtf8(" ║"));
  EXPECT_EQ(notes(), 4);
  // A header that is not information-carrying ends it: what follows is
  // neither shown nor clicked.
  hear("IW0ABC>BEACON: <RR2>");
  notes();
  hear("not for the table");
  EXPECT_EQ(info(6), std::string(34, 'Z'));
  EXPECT_EQ(notes(), 0);
}

TEST_F(MonitorTest, CmdPromptOnlyErasesTheArrowAndClicks) {
  hear("IW0ABC>BEACON: <UI>:");
  const std::string before = ts.screen.rowText(6);
  notes();
  hear("cmd:");
  const std::string after = ts.screen.rowText(6);
  EXPECT_EQ(after[1], ' ');
  EXPECT_EQ(after.substr(2), before.substr(2));
  EXPECT_EQ(notes(), 1);
  EXPECT_TRUE(ts.traffic.infoPending);
  // A header that begins with "cmd" counts but takes no row.
  hear("cmd:IK0XY>X: <RR1>");
  EXPECT_EQ(ts.traffic.nextFreeRow, 2);
  EXPECT_EQ(ts.traffic.frameTally, 2);
}

TEST_F(MonitorTest, SameSourceUpdatesItsRowAndTheArrowFollows) {
  hear("IW0ABC>IK0XY: <RR1>");
  ts.clock.setTimeOfDay(10, 6, 0);
  hear("IK0ZZZ>IW0ABC: <RR2>");
  EXPECT_EQ(ts.screen.rowText(6)[1], ' ');
  EXPECT_EQ(ts.screen.rowText(7)[1], '\x1A');
  hear("IW0ABC>IR0XYZ-11: <I R3 S5>");
  const TrafficRow& r = ts.traffic.rows[1];
  EXPECT_EQ(r.frameCount, 2);
  EXPECT_EQ(r.frameType, "I");
  EXPECT_EQ(r.destination, "IR0XYZ-11");
  EXPECT_EQ(r.lastHeard, "10:06:00");
  EXPECT_EQ(ts.screen.rowText(6)[1], '\x1A');
  EXPECT_EQ(ts.screen.rowText(7)[1], ' ');
  EXPECT_EQ(ts.screen.rowText(6).substr(21, 6), cp437FromUtf8("│   2│"));
  EXPECT_EQ(ts.traffic.nextFreeRow, 3);
}

TEST_F(MonitorTest, SixteenthSourceTakesTheRowHeardLongestAgo) {
  for (int i = 1; i <= 15; ++i) {
    ts.clock.setTimeOfDay(10, 5, i);
    hear("ST" + std::to_string(100 + i) + ">CQ: <UI>");
  }
  ts.clock.setTimeOfDay(10, 6, 0);
  hear("ST101>CQ: <RR1>");  // row 1 is fresh again: row 2 is now the oldest
  hear("NEW16>CQ: <RR1>");
  EXPECT_EQ(ts.traffic.nextFreeRow, 16);
  EXPECT_EQ(ts.traffic.currentRow, 2);
  EXPECT_EQ(ts.traffic.rows[2].source, "NEW16");
  EXPECT_EQ(ts.traffic.rows[2].frameCount, 1);
  EXPECT_EQ(ts.screen.rowText(7).substr(2, 9), "NEW16    ");
  EXPECT_EQ(ts.screen.rowText(7).substr(22, 4), "   1");
}

TEST_F(MonitorTest, AfterMidnightANewSourceTakesRowOne) {
  for (int i = 1; i <= 15; ++i) {
    ts.clock.setTimeOfDay(23, 59, 40 + i);
    hear("ST" + std::to_string(100 + i) + ">CQ: <RR0>");
  }
  ts.clock.setTimeOfDay(0, 0, 5);
  hear("NEW16>CQ: <RR1>");
  EXPECT_EQ(ts.traffic.currentRow, 1);
  EXPECT_EQ(ts.traffic.rows[1].source, "NEW16");
}

// The NF cell (columns 23-26) between its separators, for counts on both
// sides of four digits; the row keeps the whole count.
TEST_F(MonitorTest, FrameCountsFitTheirFourColumns) {
  struct Case {
    int before;  // the count before the header heard
    const char* cell;
  } cases[] = {
      {998, "│ 999│"},
      {999, "│1000│"},
      {6722, "│6723│"},
      {11999, "│9999│"},
  };
  for (const Case& c : cases) {
    hear("IW0ABC>IK0XY: <RR1>");
    ts.traffic.rows[1].frameCount = c.before;
    hear("IW0ABC>IK0XY: <RR2>");
    EXPECT_EQ(ts.traffic.rows[1].frameCount, c.before + 1);
    EXPECT_EQ(ts.screen.rowText(6).substr(21, 6), cp437FromUtf8(c.cell)) << c.before + 1;
    // A full redraw draws the cell the same way.
    ts.drawMainScreen();
    EXPECT_EQ(ts.screen.rowText(6).substr(21, 6), cp437FromUtf8(c.cell)) << c.before + 1 << " redrawn";
  }
}

TEST_F(MonitorTest, RateIsFourTimesTheTallyWithTrendAndAlert) {
  struct Step {
    int headers;
    const char* shown;  // columns 74-78
    int alertNotes;
  };
  const Step steps[] = {
      {3, "+ 12 ", 0},  // previous rate 0: no alert
      {3, "  12 ", 4},  // equal: no sign, both above 0: alert
      {2, "- 8  ", 4},
      {0, "- 0  ", 0},  // no traffic: no alert
      {1, "+ 4  ", 0},  // previous 0 again
  };
  for (const Step& s : steps) {
    for (int i = 0; i < s.headers; ++i) hear("IW0ABC>IK0XY: <RR1>");
    notes();
    ts.monitor().updateFrameRate();
    EXPECT_EQ(ts.screen.rowText(2).substr(73, 5), s.shown) << s.shown;
    EXPECT_EQ(ts.screen.cell(2, 75).attr, Attr::Reverse);
    EXPECT_EQ(ts.screen.cell(2, 74).attr, Attr::Normal);
    EXPECT_EQ(notes(), s.alertNotes) << s.shown;
    EXPECT_EQ(ts.traffic.frameTally, 0);
  }
}

TEST_F(MonitorTest, TunesOnlyWithBeepS) {
  ts.config.beep = 'N';
  hear("IW0ABC>IK0XY: <UI>");
  hear("IW0ABC>IK0XY: <UI>");
  ts.monitor().updateFrameRate();
  hear("IW0ABC>IK0XY: <UI>");
  ts.monitor().updateFrameRate();
  EXPECT_EQ(notes(), 0);
  EXPECT_EQ(ts.waiter.totalPaused, 0);
}

// Switching the monitor on is the caller's: the screen never writes to the
// TNC.
TEST_F(MonitorTest, NeverWritesToTheTnc) {
  received.clear();  // as the receive handler leaves it after a disconnection
  EXPECT_TRUE(ts.monitor().processMonitorLine(received));
  hear("IW0ABC>IK0XY: <RR1>");
  EXPECT_EQ(ts.link.written(), "");
  EXPECT_EQ(ts.traffic.frameTally, 1);
}

TEST_F(MonitorTest, EmptyLineShowsAndPlaysNothing) {
  hear("IW0ABC>BEACON: <UI>:");
  const std::string before = ts.screen.rowText(6);
  notes();
  hear("");
  EXPECT_EQ(ts.screen.rowText(6), before);
  EXPECT_EQ(notes(), 0);
}

TEST_F(MonitorTest, OtherKindLeavesLineAndTableAlone) {
  ts.config.tncKind = 'T';
  ts.drawMainScreen();
  const std::string row6 = ts.screen.rowText(6);
  received = "IW0ABC>IK0XY: <RR1>";
  EXPECT_FALSE(ts.monitor().processMonitorLine(received));
  EXPECT_EQ(received, "IW0ABC>IK0XY: <RR1>");
  EXPECT_FALSE(ts.monitor().processMonitorLine(received));
  EXPECT_EQ(ts.link.written(), "");
  EXPECT_EQ(ts.traffic.frameTally, 0);
  EXPECT_EQ(ts.screen.rowText(6), row6);
  ts.monitor().updateFrameRate();
  EXPECT_EQ(ts.screen.rowText(2).substr(73, 6), std::string(6, ' '));
}

TEST_F(MonitorTest, HostileLinesAreDrawnInTheirRowOrDropped) {
  std::mt19937 random(7);
  std::string garbage;
  for (int i = 0; i < 254; ++i) garbage.push_back(static_cast<char>(random() % 256));
  garbage.replace(40, 8, ": <UI>:>");
  struct Case {
    std::string line;
    bool takesRow;
    int tally;  // -1: at least one (random bytes may hold more tokens)
  };
  const Case cases[] = {
      {std::string(254, '\x1b'), false, 0},
      {[] {
         std::string s;
         while (s.size() < 250) s += ": <";
         return s;
       }(),
       false, 0},
      {"X>Y <UI>", false, 0},              // no ": <": never a header
      {"A>B: <UI", false, 1},              // no ">" after the token
      {"AB: <RR1>", false, 1},             // no ":" after the first ">"
      {">: <RR1>", false, 1},              // the first ">" after column 1 ends the line
      {std::string(200, 'A') + ">B: <UI>", true, 1},
      {garbage, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(readable(c.line).substr(0, 40));
    ts.traffic = TrafficTable{};
    ts.drawMainScreen();
    std::array<std::string, 26> before;
    for (int r = 1; r <= 25; ++r) before[static_cast<size_t>(r)] = ts.screen.rowText(r);
    hear(c.line);
    for (int r = 1; r <= 25; ++r) {
      if (r == 6 && c.takesRow) continue;
      EXPECT_EQ(ts.screen.rowText(r), before[static_cast<size_t>(r)]) << "row " << r;
    }
    EXPECT_EQ(ts.traffic.nextFreeRow, c.takesRow ? 2 : 1);
    if (c.tally < 0) {
      EXPECT_GE(ts.traffic.frameTally, 1);
    } else {
      EXPECT_EQ(ts.traffic.frameTally, c.tally);
    }
    const std::string row6 = ts.screen.rowText(6);
    // The frame and the separators stay where they are.
    for (size_t col : {1u, 12u, 22u, 27u, 30u, 35u, 44u, 80u}) EXPECT_EQ(row6[col - 1], before[6][col - 1]) << col;
    // Information of a header that took no row is not shown either.
    if (!c.takesRow) {
      EXPECT_FALSE(ts.traffic.infoPending);
    }
  }
}

TEST_F(MonitorTest, RedrawDropsTheArrowUntilTheNextFrame) {
  hear("IW0ABC>IK0XY: <RR1>");
  hear("IK0ZZZ>IW0ABC: <UI>");
  ts.drawMainScreen();
  EXPECT_EQ(ts.screen.rowText(6)[1], ' ');
  EXPECT_EQ(ts.screen.rowText(7)[1], ' ');
  EXPECT_EQ(info(7), std::string(34, ' '));
  hear("IW0ABC>IK0XY: <RR2>");
  EXPECT_EQ(ts.screen.rowText(6)[1], '\x1A');
}

}  // namespace
}  // namespace kvt
