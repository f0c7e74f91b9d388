#include "core/call_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"

namespace kvt {
namespace {

// 23 December 2026, hh:mm:ss, and the days after it.
int64_t at(int hour, int minute, int second = 0, int day = 0) {
  WallTime w;
  w.year = 2026;
  w.month = 12;
  w.day = 23;
  return wallSeconds(w) + day * 86400LL + hour * 3600 + minute * 60 + second;
}

std::string text(int64_t moment) {
  const int64_t day = (moment - at(0, 0)) / 86400;
  return "d" + std::to_string(day) + " " + timeOfDayOfMoment(moment);
}

TEST(CallWindow, HoursOfTheDay) {
  struct Case {
    int from, to;
    std::vector<int> hours;
  } cases[] = {
      {8, 20, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      {8, 8, {8}},
      {20, 23, {20, 21, 22, 23}},
      {20, 24, {20, 21, 22, 23}},
      {0, 23, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
      {0, 0, {0}},
      {22, 3, {0, 1, 2, 22, 23}},  // across midnight
      {23, 1, {0, 23}},
      {24, 30, {}},  // opens after the day ends: never
  };
  for (const Case& c : cases) {
    std::vector<int> hours;
    for (int h = 0; h < 24; ++h) {
      if (inWindow(c.from, c.to, h)) hours.push_back(h);
    }
    EXPECT_EQ(hours, c.hours) << c.from << "-" << c.to;
  }
}

// A day of a schedule driven as the main loop drives it: every second the
// line is free it asks for the due call and makes it; each call takes the
// line for callSeconds. The calls made, in order, with their start times.
struct Made {
  int entry;
  std::string started;  // "dN hh:mm:ss" of the start
  std::string planned;  // of its planned moment
  bool operator==(const Made&) const = default;
};

void PrintTo(const Made& m, std::ostream* os) { *os << m.entry << " at " << m.started << " for " << m.planned; }

struct DayRun {
  std::vector<Made> made;
  std::vector<PlannedCall> missed;
  // What next() promised just before each call, to check it told the truth.
  std::vector<PlannedCall> promised;
};

DayRun runDay(const std::vector<CallTiming>& timings, int64_t from, int64_t until, int64_t callSeconds,
              Lateness lateness) {
  DayRun run;
  CallPlan plan;
  plan.start(from);
  int64_t busyUntil = from;
  std::optional<PlannedCall> promise = plan.next(timings, from, lateness);
  for (int64_t now = from; now < until; ++now) {
    if (now < busyUntil) continue;
    const std::optional<PlannedCall> due = plan.due(timings, now, lateness, &run.missed);
    if (!due) {
      promise = plan.next(timings, now, lateness);
      continue;
    }
    run.promised.push_back(promise.value_or(PlannedCall{}));
    EXPECT_EQ(plan.next(timings, now, lateness), due) << "next() names the due call";
    plan.made(*due);
    run.made.push_back({due->entry, text(now), text(due->at)});
    busyUntil = now + callSeconds;
    promise = plan.next(timings, now, lateness);
  }
  return run;
}

TEST(CallPlanDay, EveryEntryInItsOwnWindowOverADay) {
  // 1: 08-11 at :05; 2: 10-12 at :05 as well (the same minute); 3: 22-02
  // across midnight at :30:15; 4: 06-07, passed already when the run starts
  // at 09:00.
  const std::vector<CallTiming> timings = {
      {1, 8, 11, 5, 0}, {2, 10, 12, 5, 0}, {3, 22, 2, 30, 15}, {4, 6, 7, 40, 0}};
  const DayRun run = runDay(timings, at(9, 0), at(9, 0, 0, 1), 60, Lateness::SameHour);
  const std::vector<Made> expected = {
      {1, "d0 09:05:00", "d0 09:05:00"},
      {1, "d0 10:05:00", "d0 10:05:00"},
      {2, "d0 10:06:00", "d0 10:05:00"},  // same minute: after entry 1, as soon as the line is free
      {2, "d0 11:05:00", "d0 11:05:00"},
      {3, "d0 22:30:15", "d0 22:30:15"},
      {3, "d0 23:30:15", "d0 23:30:15"},
      {3, "d1 00:30:15", "d1 00:30:15"},
      {3, "d1 01:30:15", "d1 01:30:15"},
      {4, "d1 06:40:00", "d1 06:40:00"},  // its window passed on day 0: first call the next morning
      {1, "d1 08:05:00", "d1 08:05:00"},
  };
  EXPECT_EQ(run.made, expected);
  EXPECT_TRUE(run.missed.empty());
  // Before each call the plan named that very call.
  ASSERT_EQ(run.promised.size(), run.made.size());
  for (size_t i = 0; i < run.made.size(); ++i) {
    EXPECT_EQ(run.promised[i].entry, run.made[i].entry) << i;
    EXPECT_EQ(text(run.promised[i].at), run.made[i].planned) << i;
  }
}

TEST(CallPlanDay, CallsDueDuringALongCallGoInEntryOrderOrArePassedOver) {
  // Three entries in hour 10; the call of entry 1 at 10:00 holds the line
  // for 20 minutes: 2 (due 10:10) and 3 (due 10:05) follow in entry order
  // at 10:20 and 10:40. Entry 4 at 10:50 waits until 11:00, when its hour has
  // ended: passed over once, and called at 11:50 as usual.
  const std::vector<CallTiming> timings = {{1, 10, 12, 0, 0}, {2, 10, 11, 10, 0}, {3, 10, 11, 5, 0}, {4, 10, 12, 50, 0}};
  const DayRun run = runDay(timings, at(9, 59), at(12, 0), 20 * 60, Lateness::SameHour);
  const std::vector<Made> expected = {
      {1, "d0 10:00:00", "d0 10:00:00"}, {2, "d0 10:20:00", "d0 10:10:00"}, {3, "d0 10:40:00", "d0 10:05:00"},
      {1, "d0 11:00:00", "d0 11:00:00"}, {4, "d0 11:50:00", "d0 11:50:00"},
  };
  EXPECT_EQ(run.made, expected);
  EXPECT_EQ(run.missed, (std::vector<PlannedCall>{{4, at(10, 50)}}));
}

TEST(CallPlanDay, OneEntryModeLosesACallHeldUpPastAFewSeconds) {
  // The selected entry alone: a call whose line is busy for more than a
  // few seconds past its moment is lost, without a report (the old rule).
  const std::vector<CallTiming> timings = {{2, 0, 23, 5, 0}};
  const DayRun quick = runDay(timings, at(10, 0), at(13, 0), 4, Lateness::FewSeconds);
  EXPECT_EQ(quick.made.size(), 3u);
  CallPlan plan;
  plan.start(at(10, 0));
  std::vector<PlannedCall> missed;
  EXPECT_FALSE(plan.due(timings, at(10, 4, 59), Lateness::FewSeconds, &missed));
  EXPECT_EQ(plan.due(timings, at(10, 5, 5), Lateness::FewSeconds, &missed), (PlannedCall{2, at(10, 5)}));
  EXPECT_FALSE(plan.due(timings, at(10, 5, 6), Lateness::FewSeconds, &missed));
  EXPECT_EQ(missed, (std::vector<PlannedCall>{{2, at(10, 5)}}));
  EXPECT_EQ(plan.next(timings, at(11, 5, 6), Lateness::FewSeconds), (PlannedCall{2, at(12, 5)}));
}

// What the next-call line is told over a day, one case per start time:
// never a moment already past, the window's hour 00 included.
TEST(CallPlanDay, NextCallFromEachStartTime) {
  struct Case {
    const char* what;
    std::vector<CallTiming> timings;
    int64_t now;
    PlannedCall next;
  } cases[] = {
      {"started 08:30, minute 00, window 00-23", {{1, 0, 23, 0, 0}}, at(8, 30), {1, at(9, 0)}},
      {"started 08:10, minute 30, window 08-20", {{1, 8, 20, 30, 0}}, at(8, 10), {1, at(8, 30)}},
      {"started at the call second", {{1, 8, 20, 30, 0}}, at(8, 30), {1, at(8, 30)}},
      {"window passed today", {{1, 6, 7, 40, 0}}, at(9, 0), {1, at(6, 40, 0, 1)}},
      {"window opening at 00", {{1, 0, 4, 15, 0}}, at(23, 50), {1, at(0, 15, 0, 1)}},
      {"across midnight, in its morning part", {{1, 22, 3, 0, 0}}, at(1, 10), {1, at(2, 0)}},
      {"across midnight, after it closed", {{1, 22, 3, 0, 0}}, at(3, 10), {1, at(22, 0)}},
      {"same moment: lower entry first", {{3, 0, 23, 5, 0}, {2, 0, 23, 5, 0}}, at(9, 0), {2, at(9, 5)}},
      {"earliest of several", {{1, 10, 12, 50, 0}, {2, 9, 12, 20, 0}, {3, 0, 23, 45, 0}}, at(9, 30), {3, at(9, 45)}},
  };
  for (const Case& c : cases) {
    CallPlan plan;
    plan.start(c.now);
    EXPECT_EQ(plan.next(c.timings, c.now, Lateness::SameHour), c.next) << c.what;
  }
}

TEST(CallPlanClock, SetBackAndForward) {
  const std::vector<CallTiming> timings = {{1, 0, 23, 5, 0}};
  CallPlan plan;
  plan.start(at(10, 0));
  std::vector<PlannedCall> missed;
  ASSERT_TRUE(plan.due(timings, at(10, 5), Lateness::SameHour, &missed));
  plan.made({1, at(10, 5)});
  // Set back ten minutes: the call already made is not made again.
  EXPECT_FALSE(plan.due(timings, at(10, 5, 30) - 600, Lateness::SameHour, &missed));
  EXPECT_FALSE(plan.due(timings, at(10, 5, 0), Lateness::SameHour, &missed));
  // Set back a day: the plan starts afresh from the new time.
  EXPECT_EQ(plan.due(timings, at(10, 5, 0, -1), Lateness::SameHour, &missed), (PlannedCall{1, at(10, 5, 0, -1)}));
  plan.made({1, at(10, 5, 0, -1)});
  // Forward a week (a machine that slept): the last day's calls are
  // reported once, older ones passed over quietly; the current hour's call
  // is due.
  missed.clear();
  EXPECT_EQ(plan.due(timings, at(10, 6, 0, 6), Lateness::SameHour, &missed), (PlannedCall{1, at(10, 5, 0, 6)}));
  EXPECT_EQ(missed.size(), 23u);
  EXPECT_TRUE(missed.empty() || missed.front().at > at(10, 6, 0, 5));
}

}  // namespace
}  // namespace kvt
