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
  const double until = std::min(deadline, tones.nextDeadline());
  const bool infinite = std::isinf(until);
  const bool tick = infinite && duringKeyWait && keyWaitSeconds > 0;
  double nextTick = tick ? clock_.monotonic() + keyWaitSeconds : std::numeric_limits<double>::infinity();
  for (;;) {
    // A link with timers of its own is served at every turn, watched or not.
    const bool served = link_.isOpen() && link_.keepsTime();
    if (served) link_.serve();
    if (watchLink && link_.isOpen()) {
      // Bytes the link already holds in its own buffer do not wake poll().
      size_t count = 0;
      if (link_.available(count) != 0 || count > 0) return true;
    }
    pollfd fds[4];
    nfds_t n = 0;
    if (keyboard_.alive() && keyboard_.pollFd() >= 0) fds[n++] = {keyboard_.pollFd(), POLLIN, 0};
    const nfds_t linkAt = n;
    if ((watchLink || served) && link_.isOpen() && link_.pollFd() >= 0) fds[n++] = {link_.pollFd(), POLLIN, 0};
    // A link still opening (a connect, a name being looked up): its progress
    // wakes the wait like a byte would.
    bool writable = false;
    const int opening = watchLink && !link_.isOpen() ? link_.openingFd(writable) : -1;
    if (opening >= 0) fds[n++] = {opening, static_cast<short>(writable ? POLLOUT : POLLIN), 0};
    // Nothing the caller waits for can come: no key, no watched link, no end.
    const bool linkWatched = watchLink && linkAt < n;
    if (linkAt == 0 && !linkWatched && infinite) return false;
    // The side source last: it never counts as what the caller waits for.
    const nfds_t sideAt = n;
    const bool hasSide = side != nullptr && side->pollFd() >= 0;
    if (hasSide) fds[n++] = {side->pollFd(), POLLIN, 0};
    const double sideDue = hasSide ? side->nextDeadline() : std::numeric_limits<double>::infinity();
    const double linkDue = served ? link_.nextDeadline() : std::numeric_limits<double>::infinity();
    const double wake = std::min({until, linkDue, nextTick, sideDue});
    int timeoutMs = -1;
    if (!std::isinf(wake)) {
      const double left = wake - clock_.monotonic();
      if (left <= 0 && wake == until) break;
      // A link timer already due waits a millisecond: the loop never spins.
      timeoutMs = std::max(1, static_cast<int>(std::ceil(left * 1000.0)));
    }
    int rc = ::poll(fds, n, timeoutMs);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) break;
    if (hasSide && (fds[sideAt].revents != 0 || clock_.monotonic() >= sideDue)) {
      side->serve();
      if (fds[sideAt].revents != 0) --rc;
    }
    if (rc > 0) {
      const bool linkOnly =
          linkAt < sideAt && fds[linkAt].revents != 0 && (linkAt == 0 || fds[0].revents == 0);
      // Bytes for an unwatched link are the link's own business.
      if (linkOnly && !watchLink) continue;
      tones.serve(clock_.monotonic());
      return true;
    }
    if (tick && clock_.monotonic() >= nextTick) {
      // The operator takes his time over a key: a sign of life.
      duringKeyWait();
      nextTick = clock_.monotonic() + keyWaitSeconds;
      continue;
    }
    if (clock_.monotonic() >= until) break;
  }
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
  if (side) side->serve();
  if (onWait) onWait();
  if (beforeBlock) beforeBlock();
  if (keyboard_.alive()) return true;
  const double until = std::min(deadline, tones.nextDeadline());
  for (;;) {
    const bool served = link_.isOpen() && link_.keepsTime();
    if (served) link_.serve();
    if (watchLink && link_.isOpen()) {
      size_t count = 0;
      const int err = link_.available(count);
      if (err != 0 || count > 0) return true;
    }
    // The link's timers fall due on the way to the deadline.
    const double linkDue = served ? link_.nextDeadline() : std::numeric_limits<double>::infinity();
    if (linkDue >= until || std::isinf(until)) break;
    const double step = std::max(linkDue - clock_.monotonic(), 1e-3);
    clock_.advance(step);
    if (onWait) onWait();
  }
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
