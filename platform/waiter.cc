#include "platform/waiter.h"

#include <poll.h>
#include <time.h>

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
  if (beforeBlock) beforeBlock();
  if (watchLink && link_.isOpen()) {
    // Bytes the link already holds in its own buffer do not wake poll().
    size_t count = 0;
    if (link_.available(count) != 0 || count > 0) return true;
  }
  pollfd fds[2];
  nfds_t n = 0;
  if (keyboard_.alive() && keyboard_.pollFd() >= 0) fds[n++] = {keyboard_.pollFd(), POLLIN, 0};
  if (watchLink && link_.isOpen() && link_.pollFd() >= 0) fds[n++] = {link_.pollFd(), POLLIN, 0};
  const bool infinite = std::isinf(deadline);
  if (n == 0 && infinite) return false;
  for (;;) {
    int timeoutMs = -1;
    if (!infinite) {
      const double left = deadline - clock_.monotonic();
      if (left <= 0) return true;
      timeoutMs = static_cast<int>(std::ceil(left * 1000.0));
    }
    const int rc = ::poll(fds, n, timeoutMs);
    if (rc >= 0) return true;
    if (errno != EINTR) return true;
  }
}

void PollWaiter::pause(double seconds) {
  if (beforeBlock) beforeBlock();
  if (seconds <= 0) return;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

FakeWaiter::FakeWaiter(FakeClock& clock, Keyboard& keyboard, SerialLink& link)
    : clock_(clock), keyboard_(keyboard), link_(link) {}

bool FakeWaiter::waitUntil(double deadline, bool watchLink) {
  ++waits;
  if (onWait) onWait();
  if (beforeBlock) beforeBlock();
  if (keyboard_.alive()) return true;
  if (watchLink && link_.isOpen()) {
    size_t count = 0;
    const int err = link_.available(count);
    if (err != 0 || count > 0) return true;
  }
  if (std::isinf(deadline)) return false;
  const double left = deadline - clock_.monotonic();
  if (left > 0) clock_.advance(left);
  return true;
}

void FakeWaiter::pause(double seconds) {
  totalPaused += seconds;
  clock_.advance(seconds);
}

Key waitForKey(Keyboard& keyboard, Waiter& waiter) {
  for (;;) {
    if (auto k = keyboard.poll()) return *k;
    if (!waiter.waitUntil(std::numeric_limits<double>::infinity(), false)) return Key{27, false};
  }
}

}  // namespace kvt
