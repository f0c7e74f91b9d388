#include "platform/waiter.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/fake_link.h"
#include "platform/keyboard.h"
#include "platform/port_address.h"
#include "platform/serial_link.h"

namespace kvt {
namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();

// A keyboard whose "keys" arrive on a pipe.
struct PipeKeyboard : Keyboard {
  int fds[2] = {-1, -1};
  // Cleared by a test to play a keyboard that has ended: the waiter then leaves the pipe out of
  // poll().
  bool open = true;
  // Non-blocking, because poll() below must come back without a key when the pipe is empty; a
  // blocking read would hang waitForKey() before it reached the waiter.
  PipeKeyboard() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
  ~PipeKeyboard() override {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  std::optional<Key> poll() override {
    char c;
    if (::read(fds[0], &c, 1) == 1) return keys::ch(c);
    return std::nullopt;
  }
  int pollFd() const override { return fds[0]; }
  bool alive() const override { return open; }
};

TEST(PollWaiter, ReturnsWhenAKeyArrivesLongBeforeTheDeadline) {
  SystemClock clock;
  PipeKeyboard keyboard;
  FakeLink link;
  PollWaiter waiter(clock, keyboard, link);
  int drawn = 0;
  waiter.beforeBlock = [&] { ++drawn; };
  ASSERT_EQ(::write(keyboard.fds[1], "k", 1), 1);
  const double start = clock.monotonic();
  EXPECT_TRUE(waiter.waitUntil(start + 30, false));
  EXPECT_LT(clock.monotonic() - start, 15);  // not the deadline
  // Counted before waitForKey(), which finds the key at its first look and does not block.
  EXPECT_EQ(drawn, 1);  // the screen is drawn before every block
  // The wait only reported the key; its byte is still in the pipe and is read here.
  EXPECT_EQ(waitForKey(keyboard, waiter), keys::ch('k'));
}

TEST(PollWaiter, AKeyWaitWithoutDeadlineGivesSignsOfLifeUntilTheKeyComes) {
  SystemClock clock;
  PipeKeyboard keyboard;
  FakeLink link;
  PollWaiter waiter(clock, keyboard, link);
  waiter.keyWaitSeconds = 0.01;
  int ticks = 0;
  // The third sign of life "types" the key that ends the wait.
  waiter.duringKeyWait = [&] {
    // Runs between two calls of poll() in the same wait. The byte written makes the next poll()
    // return at once, so the count stops at 3.
    if (++ticks == 3) {
      ASSERT_EQ(::write(keyboard.fds[1], "x", 1), 1);
    }
  };
  EXPECT_EQ(waitForKey(keyboard, waiter), keys::ch('x'));
  EXPECT_EQ(ticks, 3);
  // A wait with a deadline is the main loop's own and gives none.
  const double start = clock.monotonic();
  // 50 ms is room for several ticks of 10 ms, so a tick given by mistake would show in the count.
  EXPECT_TRUE(waiter.waitUntil(start + 0.05, false));
  EXPECT_EQ(ticks, 3);
}

TEST(PollWaiter, ReturnsAtTheDeadlineWhenNothingComes) {
  SystemClock clock;
  PipeKeyboard keyboard;
  FakeLink link;
  PollWaiter waiter(clock, keyboard, link);
  const double deadline = clock.monotonic() + 0.02;
  EXPECT_TRUE(waiter.waitUntil(deadline, true));
  // Holds because the timeout is rounded up to whole milliseconds, never down.
  EXPECT_GE(clock.monotonic(), deadline);
  EXPECT_TRUE(waiter.waitUntil(deadline - 1, false));  // already past: at once
}

// A side source on a pipe (the status page's server, as the wait sees it):
// served on its bytes and at its deadline, inside the wait.
struct PipeSource : PollSource {
  int fds[2] = {-1, -1};
  double due = kForever;
  int served = 0;
  size_t bytes = 0;
  PipeSource() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
  ~PipeSource() override {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int pollFd() const override { return fds[0]; }
  double nextDeadline() const override { return due; }
  void serve() override {
    ++served;
    char buf[64];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) bytes += static_cast<size_t>(n);
    due = kForever;
  }
};

TEST(PollWaiter, ASideSourceIsServedInsideTheWaitWithoutEndingIt) {
  SystemClock clock;
  PipeKeyboard keyboard;
  FakeLink link;
  PollWaiter waiter(clock, keyboard, link);
  PipeSource side;
  waiter.side = &side;
  ASSERT_EQ(::write(side.fds[1], "GET", 3), 3);
  const double start = clock.monotonic();
  EXPECT_TRUE(waiter.waitUntil(start + 0.05, false));
  EXPECT_GE(clock.monotonic(), start + 0.05);  // its bytes did not end the wait
  EXPECT_EQ(side.bytes, 3u);
  EXPECT_EQ(side.served, 1);
  // Its own deadline is kept too, and a key still ends the wait at once.
  side.due = clock.monotonic() + 0.01;
  EXPECT_TRUE(waiter.waitUntil(clock.monotonic() + 0.05, false));
  EXPECT_EQ(side.served, 2);
  ASSERT_EQ(::write(keyboard.fds[1], "k", 1), 1);
  const double keyAt = clock.monotonic();
  EXPECT_TRUE(waiter.waitUntil(keyAt + 30, false));
  EXPECT_LT(clock.monotonic() - keyAt, 15);
}

TEST(PollWaiter, NothingToWaitForForeverGivesFalseAndEscape) {
  SystemClock clock;
  PipeKeyboard keyboard;
  // With the keyboard gone, the link not watched and no notes queued, there is no descriptor and
  // no finite deadline.
  keyboard.open = false;
  FakeLink link;
  PollWaiter waiter(clock, keyboard, link);
  EXPECT_FALSE(waiter.waitUntil(kForever, false));
  EXPECT_EQ(waitForKey(keyboard, waiter), keys::kEscape);
}

TEST(PollWaiter, BytesTheLinkAlreadyHoldsEndTheWaitAtOnce) {
  // The pty's kernel queue is empty once the link has pulled the bytes into
  // its own buffer; the wait must still see them.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  auto link = makeSystemLink();
  PortAddress address;
  std::string message;
  // The terminal's other end is opened by name like any serial port; what is written to master
  // arrives there as input.
  ASSERT_EQ(parsePortAddress(std::string(::ptsname(master)) + ":9600,N,8,1", address, message), kOk);
  ASSERT_EQ(link->open(address, message), kOk) << message;
  ASSERT_EQ(::write(master, "ab", 2), 2);
  SystemClock clock;
  PipeKeyboard keyboard;
  PollWaiter waiter(clock, keyboard, *link);
  EXPECT_TRUE(waiter.waitUntil(clock.monotonic() + 30, true));
  uint8_t b = 0;
  ASSERT_EQ(link->readByte(b), kOk);  // takes 'a', 'b' stays buffered
  const double start = clock.monotonic();
  // Only the link's own count can end this wait early, as poll() no longer sees 'b'.
  EXPECT_TRUE(waiter.waitUntil(start + 30, true));
  EXPECT_LT(clock.monotonic() - start, 15);
  ASSERT_EQ(link->readByte(b), kOk);
  EXPECT_EQ(b, 'b');
  ::close(master);
}

// A link with timers of its own: due at each of `due` in turn, and served
// at each; its descriptor is a pipe.
struct TimedLink : FakeLink {
  Clock& clock;
  std::vector<double> due;
  std::vector<double> servedAt;
  int fds[2] = {-1, -1};
  explicit TimedLink(Clock& c) : clock(c) {
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    std::string message;
    open(PortAddress{}, message);
  }
  ~TimedLink() override {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  bool keepsTime() const override { return true; }
  double nextDeadline() const override { return due.empty() ? kForever : due.front(); }
  void serve() override {
    servedAt.push_back(clock.monotonic());
    char c;
    while (::read(fds[0], &c, 1) == 1) {
    }
    while (!due.empty() && due.front() <= clock.monotonic()) due.erase(due.begin());
  }
  int pollFd() const override { return fds[0]; }
};

TEST(PollWaiter, ALinkWithTimersIsServedAtItsDeadlinesAndOnItsBytesWatchedOrNot) {
  SystemClock clock;
  PipeKeyboard keyboard;
  TimedLink link(clock);
  PollWaiter waiter(clock, keyboard, link);
  const double start = clock.monotonic();
  link.due = {start + 0.01, start + 0.02};
  ASSERT_EQ(::write(link.fds[1], "x", 1), 1);
  EXPECT_TRUE(waiter.waitUntil(start + 0.05, false));
  EXPECT_GE(clock.monotonic(), start + 0.05) << "the link's own business does not end the caller's wait";
  ASSERT_GE(link.servedAt.size(), 3u) << "at once (its bytes), and at each deadline";
  EXPECT_TRUE(link.due.empty());
  EXPECT_GE(link.servedAt.back(), start + 0.02);
  EXPECT_LT(link.servedAt.size(), 20u) << "no spinning";
  // Nothing the caller waits for can come: the link's timers do not hold it.
  keyboard.open = false;
  link.due = {clock.monotonic() + 0.01};
  EXPECT_FALSE(waiter.waitUntil(kForever, false));
}

TEST(FakeWaiter, ALinkWithTimersIsServedAtItsDeadlinesOnTheWay) {
  FakeClock clock;
  FakeKeyboard keyboard;
  TimedLink link(clock);
  FakeWaiter waiter(clock, keyboard, link);
  const double start = clock.monotonic();
  link.due = {start + 1, start + 2.5};
  EXPECT_TRUE(waiter.waitUntil(start + 3, true));
  EXPECT_DOUBLE_EQ(clock.monotonic(), start + 3);
  ASSERT_EQ(link.servedAt.size(), 3u) << "at the start, at 1 and at 2.5";
  EXPECT_DOUBLE_EQ(link.servedAt[1], start + 1);
  EXPECT_DOUBLE_EQ(link.servedAt[2], start + 2.5);
  EXPECT_FALSE(waiter.waitUntil(kForever, true));
}

TEST(FakeWaiter, AdvancesFakeTimeInsteadOfSleeping) {
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeLink link;
  FakeWaiter waiter(clock, keyboard, link);
  const double start = clock.monotonic();
  EXPECT_TRUE(waiter.waitUntil(start + 7.5, true));
  EXPECT_DOUBLE_EQ(clock.monotonic(), start + 7.5);
  waiter.pause(0.2);
  EXPECT_DOUBLE_EQ(clock.monotonic(), start + 7.7);
  // Counts pause() alone: the 7.5 s of the wait before it are not in it.
  EXPECT_DOUBLE_EQ(waiter.totalPaused, 0.2);
  EXPECT_FALSE(waiter.waitUntil(kForever, true));  // nothing can ever come
  EXPECT_EQ(waitForKey(keyboard, waiter), keys::kEscape);
}

TEST(FakeWaiter, ReturnsAtOnceForAKeyOrABytePendingButOnlyWhenWatched) {
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeLink link;
  FakeWaiter waiter(clock, keyboard, link);
  std::string message;
  // Needed before feeding: the waiter asks for bytes only when the link is open.
  link.open(PortAddress{}, message);
  const double start = clock.monotonic();
  link.feed("x");
  EXPECT_TRUE(waiter.waitUntil(start + 5, true));
  EXPECT_DOUBLE_EQ(clock.monotonic(), start);
  // The same byte is still unread, yet the clock moves the full 5 s because the link is not
  // watched.
  EXPECT_TRUE(waiter.waitUntil(start + 5, false));  // not watched: the deadline
  EXPECT_DOUBLE_EQ(clock.monotonic(), start + 5);
  keyboard.press(keys::kEnter);
  // A key ready returns true before the endless deadline is looked at.
  EXPECT_TRUE(waiter.waitUntil(kForever, false));
  EXPECT_EQ(waitForKey(keyboard, waiter), keys::kEnter);
  // A hook runs at every wait: a TNC that answers later.
  waiter.onWait = [&] { keyboard.press(keys::ch('z')); };
  // The first look finds no key; the wait runs the hook, which presses 'z', and the second look
  // takes it.
  EXPECT_EQ(waitForKey(keyboard, waiter), keys::ch('z'));
}

TEST(FakeWaiter, AClosedLinkDoesNotWakeTheWait) {
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeLink link;  // never opened
  FakeWaiter waiter(clock, keyboard, link);
  const double start = clock.monotonic();
  // Watching is asked for, but a link that is not open is passed over and the clock goes to the
  // deadline.
  EXPECT_TRUE(waiter.waitUntil(start + 1, true));
  EXPECT_DOUBLE_EQ(clock.monotonic(), start + 1);
}

}  // namespace
}  // namespace kvt
