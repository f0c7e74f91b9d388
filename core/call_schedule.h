// The calls a schedule asks for, and which one is made next.
//
// Each entry is called at its minute and second in every hour of its window.
// Moments are whole seconds of the local wall clock (wallSeconds). A call
// that falls due while the line is busy waits; when the line is free the due
// calls go one after the other in entry order. How late a waiting call may
// still start is the caller's rule (Lateness); one that can no longer start
// is passed over once and reported to the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvt {

// When one entry is called.
struct CallTiming {
  int entry = 0;     // 1-based number in the schedule
  int fromHour = 0;  // the window, as the values of its two fields
  int toHour = 0;
  int minute = 0;  // 0-59
  int second = 0;  // 0-59
};

// One call: which entry, at which moment.
struct PlannedCall {
  int entry = 0;
  int64_t at = 0;
  bool operator==(const PlannedCall&) const = default;
};

// The hours of the day (0-23) in which an entry is called: F to T - 1;
// through 23 when T is 23 or more; hour F alone when F equals T; across
// midnight (F above T) F through 23 and 0 to T - 1. A window whose F is
// above 23 holds no hour.
bool inWindow(int fromHour, int toHour, int hour);

// The first call of the timing strictly after the moment `after`; none when
// its window holds no hour.
std::optional<int64_t> nextCallAfter(const CallTiming& timing, int64_t after);

// "hh:mm:ss" of a moment.
std::string timeOfDayOfMoment(int64_t moment);

// How late a call that fell due may still start.
enum class Lateness {
  FewSeconds,  // within kFewSeconds of its moment (a pass held up), else lost
  SameHour,    // while the clock is still in the hour of its moment
};

// Which calls have been handled, per entry. Plain data and pure rules: the
// main loop owns one and tells it the time.
class CallPlan {
 public:
  static constexpr int64_t kFewSeconds = 5;
  // A clock set back by more than this starts the plan afresh from the new
  // time; a smaller step back waits until the clock has caught up, so that
  // no call is made twice.
  static constexpr int64_t kBackStep = 3600;
  // Calls further back than this when the clock jumps forward (a machine
  // that slept) are passed over without a report.
  static constexpr int64_t kReportedPast = 86400;

  // Calls from the moment `now` on are to come (one at `now` itself
  // included); earlier ones are never made.
  void start(int64_t now);
  // The call to make at `now` with the line free: among the entries with a
  // call due that may still start, the lowest entry number. Due calls that
  // can no longer start are passed over and appended to `missed` (each
  // once). The result stays due until made() records it.
  std::optional<PlannedCall> due(const std::vector<CallTiming>& timings, int64_t now, Lateness lateness,
                                 std::vector<PlannedCall>* missed);
  // The call has started: its entry's next call is the one after it.
  void made(const PlannedCall& call);
  // The call that will really be made next as things stand at `now`: the
  // one due() would give, or else the earliest to come (equal moments in
  // entry order).
  std::optional<PlannedCall> next(const std::vector<CallTiming>& timings, int64_t now, Lateness lateness) const;

 private:
  int64_t cursorOf(int entry) const;
  void setCursor(int entry, int64_t at);
  // The entry's next call that has not been handled and may still start,
  // from cursor on; moves cursor past the ones passed over.
  std::optional<int64_t> look(const CallTiming& timing, int64_t& cursor, int64_t now, Lateness lateness,
                              std::vector<PlannedCall>* missed) const;

  int64_t floor_ = 0;            // calls at or before it are never made
  std::vector<int64_t> cursor_;  // [entry - 1]: the last call handled
};

}  // namespace kvt
