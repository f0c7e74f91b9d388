#include "platform/tcp_connect.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/loopback_listener.h"

namespace kvt {
namespace {

// Moves a connect on, waiting on its descriptor, until it ends (bounded).
TcpConnect::State stepToTheEnd(TcpConnect& c, int& fd, int& err, std::string& message) {
  TcpConnect::State s = c.step(fd, err, message);
  for (int i = 0; i < 40 && s == TcpConnect::State::Working; ++i) {
    bool writable = false;
    const int waitFd = c.pollFd(writable);
    pollfd p{waitFd, static_cast<short>(writable ? POLLOUT : POLLIN), 0};
    ::poll(&p, waitFd >= 0 ? 1 : 0, 100);
    s = c.step(fd, err, message);
  }
  return s;
}

// The connector itself gives up at its time limit, with the usual message.
TEST(TcpConnect, NoAnswerWithinTheLimitFails) {
  const LoopbackListener host = LoopbackListener::unanswered();
  ASSERT_NE(host.port(), 0);

  TcpConnect c;
  c.start("127.0.0.1", host.port(), "the TNC", 1000);
  int fd = -1, err = 0;
  std::string message;
  EXPECT_EQ(c.step(fd, err, message), TcpConnect::State::Working);
  EXPECT_EQ(stepToTheEnd(c, fd, err, message), TcpConnect::State::Failed);
  EXPECT_EQ(err, kErrDeviceTimeout);
  EXPECT_NE(message.find("no answer within 1 seconds"), std::string::npos) << message;
  EXPECT_EQ(fd, -1);

  // A name goes through the resolver thread; its answer is a descriptor.
  c.start("localhost", host.port(), "the TNC", 1000);
  bool writable = true;
  const int lookupFd = c.pollFd(writable);
  if (lookupFd >= 0 && !writable) {
    pollfd p{lookupFd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 3000), 1);
  }
  EXPECT_NE(c.step(fd, err, message), TcpConnect::State::Idle);
  c.cancel();
}

// A name server that never answers: the lookup jobs are held, never run.
// Attempt after attempt at the same host (the link reopens once a second)
// waits for the one lookup under way instead of starting another; a second
// host has a lookup of its own.
TEST(TcpConnect, AnUnansweredLookupIsSharedByTheAttemptsAtItsHost) {
  std::vector<std::function<void()>> jobs;
  TcpConnect c([&](std::function<void()> job) { jobs.push_back(std::move(job)); });
  int fd = -1, err = 0;
  std::string message;
  for (int attempt = 0; attempt < 30; ++attempt) {
    c.start("localhost", 8001, "the TNC", 0);
    ASSERT_EQ(c.step(fd, err, message), TcpConnect::State::Failed) << attempt;
    EXPECT_EQ(err, kErrDeviceTimeout);
    EXPECT_EQ(message, "cannot find the host localhost of the TNC: no answer from the name server within 0 seconds");
  }
  EXPECT_EQ(jobs.size(), 1u) << "lookups started for one host";
  c.start("tnc.invalid", 8001, "the TNC", 0);
  EXPECT_EQ(jobs.size(), 2u);
  c.start("localhost", 8001, "the TNC", 0);
  EXPECT_EQ(jobs.size(), 2u);
  c.cancel();
}

// When the shared lookup answers at last, the attempt waiting then takes
// its answer (with its own port); once it has answered, the next attempt
// asks afresh.
TEST(TcpConnect, TheAnswerOfASharedLookupServesTheAttemptWaitingForIt) {
  const LoopbackListener tnc;
  ASSERT_NE(tnc.port(), 0);
  std::vector<std::function<void()>> jobs;
  TcpConnect c([&](std::function<void()> job) { jobs.push_back(std::move(job)); });
  int fd = -1, err = 0;
  std::string message;
  c.start("localhost", 1, "the TNC", 0);
  ASSERT_EQ(c.step(fd, err, message), TcpConnect::State::Failed);

  c.start("localhost", tnc.port(), "the TNC", 5000);
  ASSERT_EQ(c.step(fd, err, message), TcpConnect::State::Working);
  ASSERT_EQ(jobs.size(), 1u);
  jobs[0]();  // the name server answers
  bool writable = true;
  const int lookupFd = c.pollFd(writable);
  EXPECT_FALSE(writable);
  pollfd p{lookupFd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 1) << "the answer is a descriptor to poll";
  ASSERT_EQ(stepToTheEnd(c, fd, err, message), TcpConnect::State::Done) << message;
  EXPECT_GE(fd, 0);
  ::close(fd);

  c.start("localhost", tnc.port(), "the TNC", 5000);
  EXPECT_EQ(jobs.size(), 2u) << "an answered lookup is not kept";
  c.cancel();
}

}  // namespace
}  // namespace kvt
