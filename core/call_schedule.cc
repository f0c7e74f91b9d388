/*
 * Works out when scheduled calls fall due, treating moments as seconds counted from a midnight.
 * Each entry has a cursor, the moment up to which its calls are settled, and the search for the
 * next call starts just after it. Asking what is due moves cursors past calls that came too late,
 * but a due call is returned again until it is reported as made.
 */
#include "core/call_schedule.h"

#include <algorithm>

namespace kvt {
namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
// Every window holds an hour of each day, so two days always find a call.
constexpr int kHoursLooked = 48;

bool tooLate(int64_t at, int64_t now, Lateness lateness) {
  if (lateness == Lateness::FewSeconds) return now - at > CallPlan::kFewSeconds;
  // Compares clock hours, not elapsed time: a call of 10:59:50 is already too late at 11:00:00.
  return at / kHour != now / kHour;
}

}  // namespace

bool inWindow(int f, int t, int h) {
  if (f < 0 || f > 23 || h < 0 || h > 23) return false;
  if (f == t) return h == f;
  // The end hour is normally excluded, but 23 is included, as no later end could cover the last
  // hour: 20 to 23 holds 23, while 20 to 22 stops before 22.
  if (t >= 23) return h >= f;
  if (f < t) return h >= f && h < t;
  return h >= f || h < t;  // across midnight
}

std::optional<int64_t> nextCallAfter(const CallTiming& timing, int64_t after) {
  const int64_t offset = timing.minute * 60 + timing.second;
  const int64_t firstHour = after / kHour;
  for (int k = 0; k <= kHoursLooked; ++k) {
    const int64_t hour = firstHour + k;
    if (!inWindow(timing.fromHour, timing.toHour, static_cast<int>(hour % 24))) continue;
    const int64_t at = hour * kHour + offset;
    // Strictly later, so a cursor set to a call's own moment never yields that call again. With
    // minute 15 and after at 10:20, hour 10 gives 10:15, which is passed over for 11:15.
    if (at > after) return at;
  }
  return std::nullopt;
}

std::string timeOfDayOfMoment(int64_t moment) {
  int64_t rest = moment % kDay;
  if (rest < 0) rest += kDay;
  const int parts[3] = {static_cast<int>(rest / kHour), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
  std::string out = "00:00:00";
  for (size_t i = 0; i < 3; ++i) {
    out[i * 3] = static_cast<char>('0' + parts[i] / 10);
    out[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
  }
  return out;
}

void CallPlan::start(int64_t now) {
  // One second back, so that a call falling exactly at now is still found.
  floor_ = now - 1;
  cursor_.clear();
}

int64_t CallPlan::cursorOf(int entry) const {
  const size_t i = static_cast<size_t>(entry - 1);
  return entry >= 1 && i < cursor_.size() ? std::max(cursor_[i], floor_) : floor_;
}

void CallPlan::setCursor(int entry, int64_t at) {
  if (entry < 1) return;
  const size_t i = static_cast<size_t>(entry - 1);
  if (cursor_.size() <= i) cursor_.resize(i + 1, floor_);
  cursor_[i] = at;
}

std::optional<int64_t> CallPlan::look(const CallTiming& timing, int64_t& cursor, int64_t now, Lateness lateness,
                                      std::vector<PlannedCall>* missed) const {
  // After the clock is set back, a cursor far ahead would hide calls until time caught up with it.
  if (cursor > now + kBackStep) cursor = now - 1;
  cursor = std::max(cursor, now - kReportedPast);
  for (;;) {
    const std::optional<int64_t> at = nextCallAfter(timing, cursor);
    if (!at || *at > now || !tooLate(*at, now, lateness)) return at;
    if (missed) missed->push_back({timing.entry, *at});
    cursor = *at;
  }
}

std::optional<PlannedCall> CallPlan::due(const std::vector<CallTiming>& timings, int64_t now, Lateness lateness,
                                         std::vector<PlannedCall>* missed) {
  if (floor_ > now + kBackStep) start(now);
  std::optional<PlannedCall> best;
  for (const CallTiming& t : timings) {
    int64_t cursor = cursorOf(t.entry);
    const std::optional<int64_t> at = look(t, cursor, now, lateness, missed);
    setCursor(t.entry, cursor);
    // Among due calls the lowest entry number wins, not the earliest moment.
    if (at && *at <= now && (!best || t.entry < best->entry)) best = PlannedCall{t.entry, *at};
  }
  return best;
}

void CallPlan::made(const PlannedCall& call) { setCursor(call.entry, call.at); }

std::optional<PlannedCall> CallPlan::next(const std::vector<CallTiming>& timings, int64_t now, Lateness lateness) const {
  std::optional<PlannedCall> dueNow, coming;
  for (const CallTiming& t : timings) {
    // A copy: looking ahead neither settles nor reports missed calls.
    int64_t cursor = cursorOf(t.entry);
    const std::optional<int64_t> at = look(t, cursor, now, lateness, nullptr);
    if (!at) continue;
    const PlannedCall call{t.entry, *at};
    if (*at <= now) {
      if (!dueNow || call.entry < dueNow->entry) dueNow = call;
    } else if (!coming || call.at < coming->at || (call.at == coming->at && call.entry < coming->entry)) {
      coming = call;
    }
  }
  return dueNow ? dueNow : coming;
}

}  // namespace kvt
