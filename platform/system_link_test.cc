#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"
#include "platform/loopback_listener.h"
#include "platform/port_address.h"
#include "platform/serial_link.h"
#include "platform/temp_dir.h"

namespace kvt {
namespace {

// Bounded waits on real descriptors: a broken link fails the test instead of
// hanging it.
constexpr int kIoWaitMs = 3000;

// Opens and, for a connect under way, moves it on as the loop does (waiting
// on its descriptor) until the link is open or the open failed.
int openToTheEnd(SerialLink& link, const PortAddress& where, std::string& message) {
  int err = link.open(where, message);
  for (int i = 0; i < 200 && err == kOk && !link.isOpen(); ++i) {
    bool writable = false;
    const int fd = link.openingFd(writable);
    if (fd < 0) break;
    pollfd p{fd, static_cast<short>(writable ? POLLOUT : POLLIN), 0};
    ::poll(&p, 1, 100);
    err = link.open(where, message);
  }
  return err;
}

// A pseudo-terminal pair: the test plays the TNC on the master side.
struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) slave = ::ptsname(master);
  }
  ~Pty() { closeMaster(); }
  void closeMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  void send(std::string_view bytes) const { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // Reads from the master until n bytes came or the wait ran out.
  std::string receive(size_t n) const {
    std::string got;
    while (got.size() < n) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, kIoWaitMs) <= 0) break;
      char buf[512];
      const ssize_t r = ::read(master, buf, sizeof buf);
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }
};

// Reads from the link until n bytes came or the wait ran out.
std::string receiveFromLink(SerialLink& link, size_t n) {
  std::string got;
  while (got.size() < n) {
    size_t count = 0;
    if (link.available(count) != kOk) break;
    if (count == 0) {
      pollfd p{link.pollFd(), POLLIN, 0};
      if (::poll(&p, 1, kIoWaitMs) <= 0) break;
      continue;
    }
    for (size_t i = 0; i < count; ++i) {
      uint8_t b = 0;
      if (link.readByte(b) != kOk) return got;
      got.push_back(static_cast<char>(b));
    }
  }
  return got;
}

PortAddress address(const std::string& text) {
  PortAddress s;
  std::string message;
  EXPECT_EQ(parsePortAddress(text, s, message), kOk) << message;
  return s;
}

std::string allBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

TEST(SystemLink, PseudoTerminalCarriesExactBytesBothWays) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  auto link = makeSystemLink();
  std::string message;
  ASSERT_EQ(link->open(address(pty.slave + ":9600,N,8,1"), message), kOk) << message;
  EXPECT_TRUE(link->isOpen());
  EXPECT_GE(link->pollFd(), 0);

  // Raw mode: no CR/LF translation, no signals, no echo, all 256 bytes.
  const std::string bytes = allBytes();
  ASSERT_EQ(link->write(bytes), kOk);
  EXPECT_EQ(pty.receive(bytes.size()), bytes);
  pty.send(bytes);
  EXPECT_EQ(receiveFromLink(*link, bytes.size()), bytes);
  size_t count = 99;
  EXPECT_EQ(link->available(count), kOk);
  EXPECT_EQ(count, 0u);
  uint8_t b = 0;
  EXPECT_EQ(link->readByte(b), kErrDeviceIo);  // nothing waiting
}

// Far more than one block of the link's buffer, offered while the link
// reads: every byte arrives once and in order; then the hang-up is seen.
TEST(SystemLink, ManyBlocksArriveWholeAndInOrderThenTheHangUp) {
  Pty pty;
  auto link = makeSystemLink();
  std::string message;
  ASSERT_EQ(link->open(address(pty.slave + ":9600,N,8,1"), message), kOk) << message;
  ASSERT_EQ(::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK), 0);
  std::string sent;
  for (int i = 0; sent.size() < 300000; ++i) sent += "IW2BSR>ID <UI> frame " + std::to_string(i) + "\r" + allBytes();
  std::string got;
  size_t offered = 0;
  while (got.size() < sent.size()) {
    if (offered < sent.size()) {
      const ssize_t n = ::write(pty.master, sent.data() + offered, sent.size() - offered);
      if (n > 0) offered += static_cast<size_t>(n);
    }
    const size_t before = got.size();
    got += receiveFromLink(*link, 1);
    ASSERT_GT(got.size(), before) << "stalled at " << got.size();
    // The rest of what is waiting, taken in small pieces as the receive
    // handler takes it.
    size_t count = 0;
    while (link->available(count) == kOk && count > 0) {
      uint8_t b = 0;
      ASSERT_EQ(link->readByte(b), kOk);
      got.push_back(static_cast<char>(b));
    }
  }
  ASSERT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
  pty.closeMaster();
  size_t count = 0;
  EXPECT_EQ(link->available(count), kErrDeviceIo);
}

TEST(SystemLink, LineFeedOptionAddsLfAfterEveryCr) {
  Pty pty;
  auto link = makeSystemLink();
  std::string message;
  const PortAddress s = address(pty.slave + ":9600,N,8,1,LF");
  ASSERT_TRUE(s.lineFeed);
  ASSERT_EQ(link->open(s, message), kOk) << message;
  const std::string wire = wireBytes("MON OFF\r\r", s.lineFeed);
  ASSERT_EQ(link->write(wire), kOk);
  EXPECT_EQ(pty.receive(11), "MON OFF\r\n\r\n");
}

TEST(SystemLink, ClosedMasterGivesDeviceErrorNotAHang) {
  Pty pty;
  auto link = makeSystemLink();
  std::string message;
  ASSERT_EQ(link->open(address(pty.slave + ":1200,E,7,1"), message), kOk) << message;
  pty.closeMaster();
  size_t count = 0;
  EXPECT_EQ(link->available(count), kErrDeviceIo);
  EXPECT_EQ(count, 0u);
  uint8_t b = 0;
  EXPECT_EQ(link->readByte(b), kErrDeviceIo);
  EXPECT_EQ(link->available(count), kErrDeviceIo);  // stays failed until reopened
  EXPECT_NE(link->write("x"), kOk);
}

TEST(SystemLink, SecondOpenerIsRefused) {
  Pty pty;
  auto first = makeSystemLink();
  auto second = makeSystemLink();
  std::string message;
  const PortAddress s = address(pty.slave + ":9600,N,8,1");
  ASSERT_EQ(first->open(s, message), kOk) << message;
  EXPECT_EQ(second->open(s, message), kErrDeviceUnavailable);
  EXPECT_NE(message.find("in use"), std::string::npos) << message;
  EXPECT_FALSE(second->isOpen());
  first->close();
  EXPECT_EQ(second->open(s, message), kOk) << message;  // free again after close
}

// A pseudo-terminal that a session has as its controlling terminal (as a
// shell's or a tmux pane's) is refused, never opened; a free one is taken,
// and so is the first once its session has ended.
TEST(SystemLink, ASessionsControllingTerminalIsRefusedAndAFreeOneTaken) {
  Pty owned;
  Pty free;
  ASSERT_FALSE(owned.slave.empty());
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A new session that takes the terminal as its own, as a login shell does.
    ::close(ready[0]);
    ::close(release[1]);
    int ok = ::setsid() >= 0 ? 1 : 0;
    const int fd = ok ? ::open(owned.slave.c_str(), O_RDWR) : -1;
    if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) ok = 0;
    const char c = ok ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    char x;
    (void)!::read(release[0], &x, 1);  // until the test lets go
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(c, 'y') << "the child could not take the terminal";

  auto link = makeSystemLink();
  std::string message;
  EXPECT_EQ(link->open(address(owned.slave + ":9600,N,8,1"), message), kErrDeviceUnavailable);
  EXPECT_EQ(message, owned.slave + ": a session's terminal, not used");
  EXPECT_FALSE(link->isOpen());
  pollfd written{owned.master, POLLIN, 0};
  EXPECT_EQ(::poll(&written, 1, 0), 0);  // nothing was written into it

  ASSERT_EQ(link->open(address(free.slave + ":9600,N,8,1"), message), kOk) << message;
  EXPECT_TRUE(link->isOpen());
  link->close();

  ::close(release[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(link->open(address(owned.slave + ":9600,N,8,1"), message), kOk) << message;
}

TEST(SystemLink, EverySerialOptionCombinationOpens) {
  Pty pty;
  for (const char* settings : {":300,E,7,1", ":110,O,5", ":4800,M,8,2", ":9600,S,6,1.5", ":115200,N,8,1"}) {
    auto link = makeSystemLink();
    std::string message;
    EXPECT_EQ(link->open(address(pty.slave + settings), message), kOk) << settings << ": " << message;
  }
}

TEST(SystemLink, TcpConnectionCarriesBytesAndNoticesThePeerLeaving) {
  const LoopbackListener listener;
  ASSERT_NE(listener.port(), 0);

  auto link = makeSystemLink();
  std::string message;
  ASSERT_EQ(openToTheEnd(*link, address("TCP:127.0.0.1:" + std::to_string(listener.port())), message), kOk) << message;
  ASSERT_TRUE(link->isOpen());
  const int peer = ::accept(listener.fd(), nullptr, nullptr);
  ASSERT_GE(peer, 0);
  const std::string bytes = allBytes();
  ASSERT_EQ(link->write(bytes), kOk);
  std::string got;
  while (got.size() < bytes.size()) {
    pollfd p{peer, POLLIN, 0};
    if (::poll(&p, 1, kIoWaitMs) <= 0) break;
    char buf[512];
    const ssize_t r = ::read(peer, buf, sizeof buf);
    if (r <= 0) break;
    got.append(buf, static_cast<size_t>(r));
  }
  EXPECT_EQ(got, bytes);
  ASSERT_EQ(::write(peer, "*** CONNECTED\r", 14), 14);
  EXPECT_EQ(receiveFromLink(*link, 14), "*** CONNECTED\r");

  ASSERT_EQ(::write(peer, "tail", 4), 4);
  ::close(peer);
  // What came before the peer left is delivered, then the error.
  EXPECT_EQ(receiveFromLink(*link, 4), "tail");
  pollfd p{link->pollFd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, kIoWaitMs), 1);
  size_t count = 0;
  EXPECT_EQ(link->available(count), kErrDeviceIo);
}

TEST(SystemLink, BadTargetsGiveAnErrorNumberAndAMessage) {
  TempDir dir;
  dir.write("plain-file", "not a tty");
  // A port nobody listens on: take one, then let it go.
  LoopbackListener gone;
  const std::string deadPort = std::to_string(gone.port());
  gone.close();

  struct Case {
    std::string address;
    int err;
    std::string says;
  };
  const Case cases[] = {
      {"/dev/kvt-no-such-device:9600,N,8,1", kErrFileNotFound, "/dev/kvt-no-such-device"},
      {dir.path() + "/plain-file:9600,N,8,1", kErrDeviceUnavailable, "not a serial device"},
      {dir.path() + ":9600,N,8,1", kErrPathAccess, dir.path()},  // a directory
      {"TCP:127.0.0.1:" + deadPort, kErrDeviceUnavailable, "cannot connect to the TNC at 127.0.0.1:" + deadPort},
      {"TCP:kvt-no-such-host.invalid:8001", kErrDeviceUnavailable, "kvt-no-such-host.invalid"},
  };
  for (const Case& c : cases) {
    auto link = makeSystemLink();
    std::string message;
    EXPECT_EQ(openToTheEnd(*link, address(c.address), message), c.err) << c.address << ": " << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << c.address << ": " << message;
    EXPECT_FALSE(link->isOpen());
    EXPECT_EQ(link->write("x"), kErrBadFileNumber);
    size_t count = 0;
    EXPECT_EQ(link->available(count), kErrDeviceIo);
  }
}

// A host that never answers (a listener whose backlog is full drops the
// attempts): open() never waits, its progress is a descriptor to poll, and
// it gives up after its time limit.
TEST(SystemLink, AConnectToAHostThatDoesNotAnswerNeverHoldsTheCaller) {
  const LoopbackListener host = LoopbackListener::unanswered();
  ASSERT_NE(host.port(), 0);
  const std::string where = "TCP:127.0.0.1:" + std::to_string(host.port());

  auto link = makeSystemLink();
  std::string message;
  timespec t0{}, t1{};
  ::clock_gettime(CLOCK_MONOTONIC, &t0);
  ASSERT_EQ(link->open(address(where), message), kOk) << message;
  EXPECT_FALSE(link->isOpen());
  bool writable = false;
  const int fd = link->openingFd(writable);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(writable);
  // Asked again while nothing moved: still under way, at once.
  EXPECT_EQ(link->open(address(where), message), kOk);
  ::clock_gettime(CLOCK_MONOTONIC, &t1);
  const double took = static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9;
  EXPECT_LT(took, 1.0);
  EXPECT_GE(link->openingFd(writable), 0);
  // Closing drops the attempt.
  link->close();
  EXPECT_LT(link->openingFd(writable), 0);
}

}  // namespace
}  // namespace kvt
