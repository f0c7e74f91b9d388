/*
 * Checks the next-call row from two sides: the time text kept in the NextCall record, and the
 * cells the drawing functions leave on row 22. Each test sets the record's fields on its own
 * ScreenKit, calls one step and compares the result. The time tests run from plain building and
 * normalising to the minute adjust, which builds and then draws; the last two tests cover the
 * whole line and the idle times written over it.
 */
#include "screen/next_call_line.h"

#include <gtest/gtest.h>

#include "screen/test_kit.h"
#include "screen/test_rows.h"

namespace kvt {
namespace {

using testing::readable;
using testing::Row;

class NextCallLineTest : public ::testing::Test {
 protected:
  NextCallLineTest() {
    ts.useScreenEntry();
    // The screen entry presets "07:05:00", the very text the first build case expects, so it is
    // emptied to keep a stale value from passing.
    ts.nextCall.nextCallTime.clear();
  }
  ScreenKit ts;
};

TEST_F(NextCallLineTest, BuildGivesTwoDigitsInEveryPart) {
  struct Case {
    int hour;
    int minute;
    double minSec;
    const char* expected;
  };
  const Case cases[] = {
      {7, 5, 0, "07:05:00"},
      {23, 59, 1530, "23:59:30"},  // the seconds are the last two digits of MMSS
      {0, 0, 5, "00:00:05"},       // a value below 10 gets its leading zero
      {12, 30, 12345, "12:30:45"},
      {12, 60, 1500, "12:00:00"},  // a minute out of range wraps before the build
      {12, -1, 1500, "12:59:00"},
      {9, 1, 1507.9, "09:01:07"},  // only the digits of the whole part
      {9, 1, -1507, "09:01:07"},
  };
  for (const Case& c : cases) {
    ts.nextCall.nextCallHour = c.hour;
    ts.nextCall.callMinute = c.minute;
    ts.nextCall.callMinSecValue = c.minSec;
    buildNextCallTime(ts.nextCall);
    EXPECT_EQ(ts.nextCall.nextCallTime, c.expected) << c.hour << " " << c.minute << " " << c.minSec;
  }
}

TEST_F(NextCallLineTest, NormaliseWrapsTheMinuteAndFillsBlanks) {
  struct Case {
    int minute;
    int wrapped;
  };
  for (const Case c : {Case{-1, 59}, Case{60, 0}, Case{0, 0}, Case{59, 59}}) {
    ts.nextCall.callMinute = c.minute;
    ts.nextCall.nextCallTime = " 7: 5: 0";
    ts.nextCall.nextCallHour = 7;
    normaliseNextCallTime(ts.nextCall);
    EXPECT_EQ(ts.nextCall.callMinute, c.wrapped);
    // The text is only patched, not rebuilt: with callMinute wrapped from -1 to 59 it still reads
    // minute 05.
    EXPECT_EQ(ts.nextCall.nextCallTime, "07:05:00");
    EXPECT_EQ(ts.nextCall.nextCallHour, 7);
  }
}

TEST_F(NextCallLineTest, MinuteAdjustWrapsWithinTheSameHour) {
  struct Case {
    int minuteAfterKey;  // what "+" or "-" left in callMinute
    const char* expected;
  };
  for (const Case c : {Case{-1, "14:59:30"}, Case{60, "14:00:30"}, Case{21, "14:21:30"}}) {
    ts.nextCall.nextCallHour = 14;
    // Only the 30 counts, as seconds; the minute comes from callMinute, and its wrap leaves hour
    // 14 alone.
    ts.nextCall.callMinSecValue = 2030;
    ts.nextCall.callMinute = c.minuteAfterKey;
    adjustCallMinute(ts.nextCall, ts.screen);
    EXPECT_EQ(ts.nextCall.nextCallTime, c.expected);
    // Index 59 is column 60, since rowText counts from 0.
    EXPECT_EQ(ts.screen.rowText(22).substr(59, 8), c.expected);
    EXPECT_EQ(ts.screen.cell(22, 60).attr, Attr::Normal);
  }
}

TEST_F(NextCallLineTest, NodeEntryShowsViaAndTheNode) {
  // Exactly 14 characters, the width of its field, so "alle" follows without a blank.
  ts.nextCall.viaText = ") Via IR0NOD-7";
  ts.nextCall.nextCallTime = "08:10:00";
  drawNextCallLine(ts.screen, ts.wire, ts.schedule, ts.nextCall);
  EXPECT_EQ(readable(ts.screen.rowText(22)),
            readable(Row().at(1, " Mi colleghero' con 1 IW0ABC-1 (FBB     ) Via IR0NOD-7alle 08:10:00")));
}

TEST_F(NextCallLineTest, IdleDisplayWritesBothTimesAtFixedColumns) {
  ts.schedule.entries.resize(10, ts.schedule.entries[0]);
  ts.schedule.currentEntry = 10;
  ts.nextCall.nextCallTime = "08:10:00";
  // A one-digit entry puts 59 columns before the time; entry 10 moves it to column 61, yet the
  // idle time must still start at 60.
  drawNextCallLine(ts.screen, ts.wire, ts.schedule, ts.nextCall);  // one column longer with entry 10
  ts.clock.setTimeOfDay(7, 59, 58);
  ts.nextCall.nextCallTime = "08: 9: 0";
  drawIdleTimes(ts.nextCall, ts.screen, ts.clock);
  const std::string row = ts.screen.rowText(22);
  EXPECT_EQ(row.substr(59, 8), "08:09:00");
  EXPECT_EQ(row.substr(69, 8), "07:59:58");
  EXPECT_EQ(ts.screen.cell(22, 60).attr, Attr::Bright);
  // Column 77 is the last of the eight that start at 70.
  EXPECT_EQ(ts.screen.cell(22, 77).attr, Attr::Bright);
}

}  // namespace
}  // namespace kvt
