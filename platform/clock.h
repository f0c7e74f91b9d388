// Time of day and intervals. The core reads time only through Clock, so a
// test can run a whole call second by second with FakeClock.
#pragma once

#include <cstdint>
#include <string>

namespace kvt {

// A moment of the local wall clock, broken down.
struct WallTime {
  int year = 2026;  // full year
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;     // 0-23
  int minute = 0;   // 0-59
  int second = 0;   // 0-59
  int nanos = 0;    // 0-999999999, part of the current second
  bool operator==(const WallTime&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Local time of day and date.
  virtual WallTime now() const = 0;
  // Seconds on a clock that never jumps (not even at midnight): for intervals.
  virtual double monotonic() const = 0;
};

// "hh:mm:ss", two digits each.
std::string timeOfDayText(const WallTime& t);
// "dd/mm/yy", two digits each.
std::string dateText(const WallTime& t);
// "hh:mm".
std::string hourMinuteText(const WallTime& t);
// Seconds since midnight, with the fraction of the current second.
double secondsSinceMidnight(const WallTime& t);
// Seconds until the wall clock's next whole second (in (0, 1]).
double secondsToNextWholeSecond(const WallTime& t);
// The wall clock as shown, in whole seconds from 1970-01-01 00:00:00 with
// every day 86400 seconds long (no time zone: for ordering moments of the
// local clock and counting between them).
int64_t wallSeconds(const WallTime& t);
// The moment of wallSeconds broken down again (nanos 0).
WallTime wallTimeOf(int64_t seconds);

// The real clock: localtime and CLOCK_MONOTONIC.
class SystemClock : public Clock {
 public:
  WallTime now() const override;
  double monotonic() const override;
};

// A clock that only moves when told. Wall time and monotonic time advance
// together; setWall() jumps the wall clock alone (a new day, a set clock).
class FakeClock : public Clock {
 public:
  FakeClock();
  WallTime now() const override;
  double monotonic() const override { return mono_; }

  void advance(double seconds);
  void setWall(const WallTime& t);
  // Convenience: same date, this time of day.
  void setTimeOfDay(int hour, int minute, int second);

 private:
  int64_t wallNanos_ = 0;  // nanoseconds since 1970-01-01 00:00, read as local time
  double mono_ = 1000.0;
};

}  // namespace kvt
