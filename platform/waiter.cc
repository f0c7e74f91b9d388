/*
 * Blocks the program until a key, link activity, a deadline or the next switch of a note, once
 * with real system calls and once by moving a fake clock. Both waitUntil() versions first switch
 * the notes already due, then wait no longer than the earlier of the caller's deadline and the
 * schedule's next one. True does not say what ended the wait, so callers look again at the
 * keyboard, the link or the clock. False means nothing could end it, which waitForKey() turns into
 * Escape.
 */
#include "platform/waiter.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/serial_link.h"

namespace kvt {

PollWaiter::PollWaiter(Clock& clock, Keyboard& keyboard, SerialLink& link)
    : clock_(clock), keyboard_(keyboard), link_(link) {}

bool PollWaiter::waitUntil(double deadline, bool watchLink) {
  tones.serve(clock_.monotonic());
  if (beforeBlock) beforeBlock();
  if (watchLink && link_.isOpen()) {
    // Bytes the link already holds in its own buffer do not wake poll().
    size_t count = 0;
    // An error ends the wait just as bytes do.
    if (link_.available(count) != 0 || count > 0) return true;
  }
  pollfd fds[2];
  nfds_t n = 0;
  if (keyboard_.alive() && keyboard_.pollFd() >= 0) fds[n++] = {keyboard_.pollFd(), POLLIN, 0};
  if (watchLink && link_.isOpen() && link_.pollFd() >= 0) fds[n++] = {link_.pollFd(), POLLIN, 0};
  // A link still opening (a connect, a name being looked up): its progress
  // wakes the wait like a byte would.
  bool writable = false;
  // Asked only while the link is not open, so the link adds one descriptor at most and two places
  // are enough.
  const int opening = watchLink && !link_.isOpen() ? link_.openingFd(writable) : -1;
  if (opening >= 0) fds[n++] = {opening, static_cast<short>(writable ? POLLOUT : POLLIN), 0};
  const double until = std::min(deadline, tones.nextDeadline());
  const bool infinite = std::isinf(until);
  // A note still to be switched makes until finite, so the wait goes on even without descriptors.
  if (n == 0 && infinite) return false;
  const bool tick = infinite && duringKeyWait && keyWaitSeconds > 0;
  for (;;) {
    int timeoutMs = tick ? static_cast<int>(std::ceil(keyWaitSeconds * 1000.0)) : -1;
    if (!infinite) {
      const double left = until - clock_.monotonic();
      if (left <= 0) break;
      // Rounded up: 0.4 ms left gives 1 ms. Cut to 0, poll() would return at once and the loop
      // would spin until the deadline.
      timeoutMs = static_cast<int>(std::ceil(left * 1000.0));
    }
    const int rc = ::poll(fds, n, timeoutMs);
    if (rc > 0 || (rc < 0 && errno != EINTR)) {
      tones.serve(clock_.monotonic());
      return true;
    }
    if (rc == 0 && tick) {
      duringKeyWait();
      continue;
    }
    // An interrupted poll() gets past here to another turn, which measures the time left afresh.
    if (rc == 0) break;
  }
  // At least until, so the note due then is switched even if the clock reads slightly less.
  tones.serve(std::max(clock_.monotonic(), until));
  return true;
}

void PollWaiter::pause(double seconds) {
  if (beforeBlock) beforeBlock();
  // A negative time counts as zero: due notes are switched and the pause ends.
  const double end = clock_.monotonic() + std::max(seconds, 0.0);
  for (;;) {
    const double now = clock_.monotonic();
    tones.serve(now);
    const double until = std::min(end, tones.nextDeadline());
    if (until <= now) {
      if (now >= end) return;
      continue;
    }
    const double left = until - now;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(left);
    ts.tv_nsec = static_cast<long>((left - static_cast<double>(ts.tv_sec)) * 1e9);
    // nanosleep() leaves the unslept rest in ts, so a signal does not shorten the pause.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }
}

FakeWaiter::FakeWaiter(FakeClock& clock, Keyboard& keyboard, SerialLink& link)
    : clock_(clock), keyboard_(keyboard), link_(link) {}

bool FakeWaiter::waitUntil(double deadline, bool watchLink) {
  ++waits;
  tones.serve(clock_.monotonic());
  // Before the checks below, so a key the hook presses ends this same wait.
  if (onWait) onWait();
  if (beforeBlock) beforeBlock();
  if (keyboard_.alive()) return true;
  if (watchLink && link_.isOpen()) {
    size_t count = 0;
    const int err = link_.available(count);
    if (err != 0 || count > 0) return true;
  }
  const double until = std::min(deadline, tones.nextDeadline());
  if (std::isinf(until)) return false;
  const double left = until - clock_.monotonic();
  if (left > 0) clock_.advance(left);
  // The fake clock moves in whole nanoseconds: the deadline counts as
  // reached even when the step fell a hair short of it.
  tones.serve(std::max(clock_.monotonic(), until));
  return true;
}

void FakeWaiter::pause(double seconds) {
  totalPaused += seconds;
  const double end = clock_.monotonic() + seconds;
  // The notes that fall inside the pause are switched at their deadlines.
  for (double next = tones.nextDeadline(); next < end; next = tones.nextDeadline()) {
    if (next > clock_.monotonic()) clock_.advance(next - clock_.monotonic());
    tones.serve(std::max(clock_.monotonic(), next));
  }
  if (end > clock_.monotonic()) clock_.advance(end - clock_.monotonic());
  // The loop stops short of end, so a note due exactly then is switched here.
  tones.serve(clock_.monotonic());
}

Key waitForKey(Keyboard& keyboard, Waiter& waiter) {
  for (;;) {
    // Looked at first: a key already waiting is taken without a block or a redraw. A wake for a
    // note finds none and waits again.
    if (auto k = keyboard.poll()) return *k;
    if (!waiter.waitUntil(std::numeric_limits<double>::infinity(), false)) return Key{27, false};
  }
}

}  // namespace kvt
