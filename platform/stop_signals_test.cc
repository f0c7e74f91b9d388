/*
 * Raises real signals in the test process to check that they turn into Escape. StopSignals must
 * exist before each raise, because it is what blocks the signal.
 */
#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#include <poll.h>

#include "platform/clock.h"
#include "platform/fake_link.h"
#include "platform/waiter.h"

namespace kvt {
namespace {

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(StopSignals, KeysPassThroughUntilASignalThenEscapeForGood) {
  FakeKeyboard keys;
  keys.type("a");
  StopSignals stop(keys);
  EXPECT_EQ(stop.poll(), keys::ch('a'));
  EXPECT_EQ(stop.poll(), std::nullopt);
  EXPECT_FALSE(readable(stop.pollFd()));

  ::raise(SIGTERM);  // blocked: waits in the signalfd instead of killing us
  EXPECT_TRUE(readable(stop.pollFd()));
  keys.type("b");
  // The first read takes the signal from the descriptor; the later ones rest on stopped_, and the
  // typed "b" never comes through.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stop.poll(), keys::kEscape);
  EXPECT_FALSE(stop.alive());
  EXPECT_TRUE(stop.stopped());
}

TEST(StopSignals, AWaitingKeyReadEndsOnHangUp) {
  FakeKeyboard keys;
  keys.type("x");  // keeps the fake keyboard alive
  // Takes the "x" out again, so only the signal can end the wait below.
  keys.poll();
  StopSignals stop(keys);
  ::raise(SIGHUP);
  SystemClock clock;
  FakeLink link;
  PollWaiter waiter(clock, stop, link);
  EXPECT_EQ(waitForKey(stop, waiter), keys::kEscape);
}

}  // namespace
}  // namespace kvt
