/*
 * Converts between calendar fields and second counts, and provides a system clock and a clock
 * moved by hand. Both directions go through daysFromCivil and civilFromDays, which must stay exact
 * inverses. Calendar fields carry no time zone: SystemClock fills them with local time, while
 * wallSeconds counts them as they stand, so its result is a Unix time only where local time is
 * UTC. FakeClock derives its wall time from a nanosecond count and keeps monotonic time apart, so
 * setting the wall leaves the latter alone.
 */
#include "platform/clock.h"

#include <time.h>

#include <cmath>

namespace kvt {
namespace {

// Writes the last two decimal digits of v at text[at]. Filled in place:
// these texts go into every log line.
void putTwoDigits(std::string& text, size_t at, int v) {
  // The second modulo keeps a negative v from producing characters outside 0 to 9: -3 gives 97. A
  // year such as 2026 gives 26.
  const int n = ((v % 100) + 100) % 100;
  text[at] = static_cast<char>('0' + n / 10);
  text[at + 1] = static_cast<char>('0' + n % 10);
}

std::string threeFields(char separator, int a, int b, int c) {
  std::string out(8, separator);
  putTwoDigits(out, 0, a);
  putTwoDigits(out, 3, b);
  putTwoDigits(out, 6, c);
  return out;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the end.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years: -1 lands in era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing. On the last day of an era, 146096, they
  // give 146096 - 100 + 4 - 1 = 145999, hence year 399; without the last term it would be 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

constexpr int64_t kNanos = 1000000000LL;

}  // namespace

std::string timeOfDayText(const WallTime& t) { return threeFields(':', t.hour, t.minute, t.second); }

std::string dateText(const WallTime& t) { return threeFields('/', t.day, t.month, t.year); }

std::string hourMinuteText(const WallTime& t) {
  std::string out(5, ':');
  putTwoDigits(out, 0, t.hour);
  putTwoDigits(out, 3, t.minute);
  return out;
}

double secondsSinceMidnight(const WallTime& t) {
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.nanos / 1e9;
}

double secondsToNextWholeSecond(const WallTime& t) {
  // Ranges above 0 up to 1: exactly on a second it gives a full 1.0, not 0, and 250,000,000
  // nanoseconds give 0.75.
  return 1.0 - t.nanos / 1e9;
}

int64_t wallSeconds(const WallTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

WallTime wallTimeOf(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division truncates toward zero, so times before 1970 need a day borrowed: -1 becomes day -1
  // with 86399 left, 23:59:59 on 31 December 1969.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  WallTime w;
  civilFromDays(days, w.year, w.month, w.day);
  w.hour = static_cast<int>(rest / 3600);
  w.minute = static_cast<int>(rest / 60 % 60);
  w.second = static_cast<int>(rest % 60);
  return w;
}

WallTime SystemClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  WallTime w;
  w.year = local.tm_year + 1900;
  w.month = local.tm_mon + 1;
  w.day = local.tm_mday;
  w.hour = local.tm_hour;
  w.minute = local.tm_min;
  // A leap second can be reported as 60; it is held at 59.
  w.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  w.nanos = static_cast<int>(ts.tv_nsec);
  return w;
}

double SystemClock::monotonic() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

FakeClock::FakeClock() {
  WallTime start;
  start.year = 2026;
  start.month = 12;
  start.day = 23;
  start.hour = 10;
  setWall(start);
}

WallTime FakeClock::now() const {
  int64_t secs = wallNanos_ / kNanos;
  int64_t nanos = wallNanos_ % kNanos;
  if (nanos < 0) {
    nanos += kNanos;
    --secs;
  }
  int64_t days = secs / 86400;
  int64_t rest = secs % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  WallTime w;
  civilFromDays(days, w.year, w.month, w.day);
  w.hour = static_cast<int>(rest / 3600);
  w.minute = static_cast<int>(rest / 60 % 60);
  w.second = static_cast<int>(rest % 60);
  w.nanos = static_cast<int>(nanos);
  return w;
}

void FakeClock::advance(double seconds) {
  if (seconds <= 0) return;
  // Rounded to whole nanoseconds once, and both clocks move by that same step, so they do not
  // drift apart.
  const int64_t step = static_cast<int64_t>(std::llround(seconds * 1e9));
  wallNanos_ += step;
  mono_ += static_cast<double>(step) / 1e9;
}

void FakeClock::setWall(const WallTime& t) {
  const int64_t days = daysFromCivil(t.year, t.month, t.day);
  wallNanos_ = (days * 86400 + t.hour * 3600 + t.minute * 60 + t.second) * kNanos + t.nanos;
}

// Keeps the current date, so an earlier time moves the wall clock back within the day instead of
// on to the next.
void FakeClock::setTimeOfDay(int hour, int minute, int second) {
  WallTime w = now();
  w.hour = hour;
  w.minute = minute;
  w.second = second;
  w.nanos = 0;
  setWall(w);
}

}  // namespace kvt
