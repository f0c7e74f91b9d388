// The station under the service wrapper as systemd runs it: kvt inside
// tmux gets the notification socket through the wrapper, says READY=1 once
// its first screen is up and WATCHDOG=1 from then on; the wrapper ends with
// kvt's own status (0 after Escape, 1 after a stop with a message).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tools/e2e/harness.h"

extern char** environ;

namespace e2e {
namespace {

// The service manager's end of the notifications.
struct NotifySocket {
  int fd = -1;
  std::string path;
  explicit NotifySocket(const std::string& p) : path(p) {
    fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
  }
  ~NotifySocket() { ::close(fd); }
  // The next message, "" when none comes within the seconds.
  std::string next(double seconds) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return "";
    char buf[256];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n <= 0 ? "" : std::string(buf, static_cast<size_t>(n));
  }
};

class ServiceWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fileExists(TMUX_PROGRAM)) GTEST_SKIP() << "tmux is missing (make deps installs it)";
    socketName = "kvt-svc-" + std::to_string(::getpid());
  }
  void TearDown() override {
    runCapture({TMUX_PROGRAM, "-L", socketName, "kill-server"});
    if (pid > 0) waitStatus(10);
  }
  // Starts the wrapper in the station's directory with systemd's variables.
  void start(const std::string& notifySocket) {
    const std::string command = "cd '" + rig.stationDir() + "' && exec env NOTIFY_SOCKET='" + notifySocket +
                                "' WATCHDOG_USEC=8000000 TERM=screen sh '" KVT_WRAPPER "' '" KVT_BINARY "' " +
                                socketName;
    std::vector<std::string> args{"/bin/sh", "-c", command};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  }
  // The wrapper's exit status, -1 when it is still running after the seconds.
  int waitStatus(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, 50);
    }
    return -1;
  }
  Rig rig;
  std::string socketName;
  pid_t pid = -1;
};

TEST_F(ServiceWrapper, ReadyThenSignsOfLifeAndEscapeEndsItWithStatusZero) {
  rig.writeConfig();
  rig.writeSchedule("IW2BSR", "", "3000", "FBB");
  rig.writeHelp();
  ASSERT_TRUE(rig.startSim({"--rate", "0"}));
  NotifySocket notify(rig.path("notify"));
  start(notify.path);
  EXPECT_EQ(notify.next(20), "READY=1");
  const std::string screen = runCapture({TMUX_PROGRAM, "-L", socketName, "capture-pane", "-p", "-t", "kvt"});
  EXPECT_NE(screen.find("Mi colleghero'"), std::string::npos) << "READY before the first screen:\n" << screen;
  // Signs of life at least every quarter of the 8-second watchdog.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(notify.next(2.5), "WATCHDOG=1") << i;
  runCapture({TMUX_PROGRAM, "-L", socketName, "send-keys", "-t", "kvt", "Escape"});
  EXPECT_EQ(waitStatus(20), 0) << "Escape is an orderly end: no restart";
  EXPECT_FALSE(fileExists(rig.stationPath("kvt.exit")));
}

TEST_F(ServiceWrapper, AStopWithAMessageEndsTheWrapperWithStatusOne) {
  // No KVT.CNF: the station stops at once with its message.
  NotifySocket notify(rig.path("notify"));
  start(notify.path);
  EXPECT_EQ(waitStatus(20), 1) << "a failure, which the unit restarts";
  EXPECT_EQ(notify.next(0.2), "") << "no READY from a station that never came up";
}

}  // namespace
}  // namespace e2e
