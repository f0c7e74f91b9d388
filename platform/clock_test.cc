/*
 * Checks the texts and second counts made from a wall time, then the fake clock's calendar and its
 * separate interval count. Those tests set a start, advance the clock by hand and compare, so they
 * need no real waiting. The system clock's moment can't be known beforehand, so its test checks
 * only ranges and order.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

TEST(Clock, TextForms) {
  WallTime t;
  t.year = 2009;
  t.month = 3;
  t.day = 7;
  t.hour = 8;
  t.minute = 5;
  t.second = 9;
  // A quarter second shows in the counts, as 9.25 seconds and 0.75 to go, but not in the texts.
  t.nanos = 250000000;
  EXPECT_EQ(timeOfDayText(t), "08:05:09");
  EXPECT_EQ(dateText(t), "07/03/09");
  EXPECT_EQ(hourMinuteText(t), "08:05");
  // Both digits of every field; the year by its last two.
  const WallTime late{2026, 12, 31, 23, 59, 58};
  EXPECT_EQ(timeOfDayText(late), "23:59:58");
  EXPECT_EQ(dateText(late), "31/12/26");
  EXPECT_EQ(hourMinuteText(late), "23:59");
  EXPECT_DOUBLE_EQ(secondsSinceMidnight(t), 8 * 3600 + 5 * 60 + 9.25);
  EXPECT_DOUBLE_EQ(secondsToNextWholeSecond(t), 0.75);
  t.nanos = 0;
  EXPECT_DOUBLE_EQ(secondsToNextWholeSecond(t), 1.0);
}

TEST(FakeClock, DatesRollOverMidnightMonthsAndYears) {
  struct Case {
    WallTime start;
    double advance;
    const char* date;
    const char* time;
  };
  // The first row starts half a second before midnight and ends half a second after, which the
  // text drops. The April row adds two days and 61 seconds to noon on the 30th, reaching 2 May at
  // 12:01:01.
  const Case cases[] = {
      {{2026, 12, 31, 23, 59, 59, 500000000}, 1.0, "01/01/27", "00:00:00"},
      {{2028, 2, 28, 23, 0, 0, 0}, 3600, "29/02/28", "00:00:00"},  // leap year
      {{2027, 2, 28, 23, 0, 0, 0}, 3600, "01/03/27", "00:00:00"},
      {{2026, 4, 30, 12, 0, 0, 0}, 86400 * 2 + 61, "02/05/26", "12:01:01"},
      {{2099, 12, 31, 23, 59, 59, 0}, 1, "01/01/00", "00:00:00"},  // two-digit year
  };
  for (const Case& c : cases) {
    FakeClock clock;
    clock.setWall(c.start);
    // Read after setWall and compared as a difference, since the count doesn't start at zero.
    const double mono = clock.monotonic();
    clock.advance(c.advance);
    EXPECT_EQ(dateText(clock.now()), c.date);
    EXPECT_EQ(timeOfDayText(clock.now()), c.time);
    EXPECT_DOUBLE_EQ(clock.monotonic() - mono, c.advance) << "intervals do not break at midnight";
  }
}

TEST(FakeClock, SecondsSinceMidnightStartAgainButMonotonicDoesNot) {
  FakeClock clock;
  clock.setTimeOfDay(23, 59, 58);
  const double mono = clock.monotonic();
  clock.advance(2.5);
  // Two seconds reach midnight from 23:59:58, leaving half a second of the new day.
  EXPECT_DOUBLE_EQ(secondsSinceMidnight(clock.now()), 0.5);
  EXPECT_DOUBLE_EQ(clock.monotonic() - mono, 2.5);
  // Setting the wall clock (a new day, an adjusted clock) leaves intervals alone.
  clock.setTimeOfDay(6, 0, 0);
  EXPECT_DOUBLE_EQ(clock.monotonic() - mono, 2.5);
  EXPECT_EQ(timeOfDayText(clock.now()), "06:00:00");
  clock.advance(-5);  // time never runs backwards
  EXPECT_EQ(timeOfDayText(clock.now()), "06:00:00");
}

TEST(SystemClock, GivesAValidMomentAndAMonotonicCount) {
  SystemClock clock;
  const double a = clock.monotonic();
  const WallTime t = clock.now();
  // Equality is allowed, as two readings close together may give the same value.
  EXPECT_GE(clock.monotonic(), a);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12);
  EXPECT_TRUE(t.day >= 1 && t.day <= 31);
  EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
  // Holds even during a leap second, because now() caps the field at 59.
  EXPECT_TRUE(t.second >= 0 && t.second <= 59);
  EXPECT_TRUE(t.nanos >= 0 && t.nanos < 1000000000);
}

}  // namespace
}  // namespace kvt
