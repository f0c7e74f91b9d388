/*
 * Runs the notifier against a real local datagram socket. Listener binds the address first,
 * makeServiceNotifier is given the same name, and the messages queue in the kernel until next()
 * reads them in order. The second test covers names that yield a silent notifier and a path with
 * no listener.
 */
#include "platform/service_notifier.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/temp_dir.h"

namespace kvt {
namespace {

// A datagram socket bound where a service manager would listen.
struct Listener {
  // Non-blocking, so next() returns an empty string when no message is queued instead of hanging
  // the test.
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  explicit Listener(const std::string& name) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, name.data(), name.size());
    if (name[0] == '@') a.sun_path[0] = '\0';
    // A path counts its closing NUL, an abstract name does not: "/abc" adds 5 bytes to the offset,
    // "@abc" adds 4. The length must match the sender's, as it is part of an abstract name.
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (name[0] == '@' ? 0 : 1));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0) << std::strerror(errno);
  }
  ~Listener() { ::close(fd); }
  std::string next() {
    char buf[64];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
  }
};

TEST(ServiceNotifier, SpeaksTheNotificationProtocolToAPathOrAnAbstractName) {
  TempDir dir;
  // The process id keeps two test runs on one machine from binding the same abstract name.
  for (const std::string& name : {dir.path() + "/notify", "@kvt-notify-test-" + std::to_string(::getpid())}) {
    SCOPED_TRACE(name);
    Listener l(name);
    auto n = makeServiceNotifier(name, "30000000");
    EXPECT_DOUBLE_EQ(n->watchdogSeconds(), 30);
    n->ready();
    n->alive();
    n->stopping();
    EXPECT_EQ(l.next(), "READY=1");
    EXPECT_EQ(l.next(), "WATCHDOG=1");
    EXPECT_EQ(l.next(), "STOPPING=1");
    EXPECT_EQ(l.next(), "");
  }
}

TEST(ServiceNotifier, WithoutAUsableSocketNothingIsSentAndNothingFails) {
  TempDir dir;
  struct Case {
    std::string socket, usec;
    double watchdog;
  };
  // The empty name and "@" are too short, the relative path lacks a leading slash or "@", and 200
  // bytes overflow sun_path. The time-out stays 0 even where 1000000 would mean one second.
  for (const Case& c : {Case{"", "", 0}, Case{"relative/path", "1000000", 0}, Case{"@", "1000000", 0},
                        Case{std::string(200, '/'), "1000000", 0}}) {
    SCOPED_TRACE("'" + c.socket + "'");
    auto n = makeServiceNotifier(c.socket, c.usec);
    EXPECT_DOUBLE_EQ(n->watchdogSeconds(), c.watchdog);
    n->ready();
    n->alive();
  }
  // A socket that nobody listens on: the messages are dropped.
  auto gone = makeServiceNotifier(dir.path() + "/nobody", "junk");
  EXPECT_DOUBLE_EQ(gone->watchdogSeconds(), 0);
  gone->ready();
  gone->alive();
}

}  // namespace
}  // namespace kvt
