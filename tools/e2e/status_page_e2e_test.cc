// End-to-end: the status page of the real kvt under clients that would hold
// a server that waits on them: one that sends a byte a second and never ends
// its request, 200 open connections, a request of 1 MB, one that asks and
// never reads. The screen's clock ticks every second and the scheduled call
// starts on time all the while; afterwards the page answers again.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "tools/e2e/harness.h"
#include "tools/e2e/station_fixture.h"

namespace e2e {
namespace {

// A non-blocking connection to the page.
int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

// As much of bytes as the socket takes now.
size_t sendSome(int fd, const std::string& bytes, size_t from) {
  while (from < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + from, bytes.size() - from, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    from += static_cast<size_t>(n);
  }
  return from;
}

// One GET with a fresh connection; the whole answer, or "" after 5 s.
std::string get(int port, const std::string& target) {
  const int fd = connectTo(port);
  const std::string request = "GET " + target + " HTTP/1.0\r\nHost: localhost\r\n\r\n";
  size_t sent = 0;
  std::string answer;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    sent = sendSome(fd, request, sent);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[8192];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

// The hostile clients, driven by a thread of their own until stopped.
class Crowd {
 public:
  explicit Crowd(int port) {
    drip_ = connectTo(port);
    big_ = connectTo(port);
    deaf_ = connectTo(port);
    for (int i = 0; i < 200; ++i) idle_.push_back(connectTo(port));
    thread_ = std::thread([this] { run(); });
  }
  ~Crowd() {
    stop_ = true;
    thread_.join();
    for (int fd : idle_) ::close(fd);
    ::close(drip_);
    ::close(big_);
    ::close(deaf_);
  }
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;
  int dripped() const { return dripped_; }

 private:
  void run() {
    const std::string header = "GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: ";
    const std::string big = "GET /" + std::string(1024 * 1024, 'a') + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
    std::string asks;
    for (int i = 0; i < 2000; ++i) asks += "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
    size_t bigSent = 0, asksSent = 0, dripSent = 0;
    while (!stop_) {
      bigSent = sendSome(big_, big, bigSent);
      asksSent = sendSome(deaf_, asks, asksSent);  // and never reads
      // A byte a second, a header that never ends.
      const std::string next = dripSent < header.size() ? header.substr(dripSent, 1) : "a";
      if (sendSome(drip_, next, 0) == 1) {
        ++dripSent;
        ++dripped_;
      }
      ::poll(nullptr, 0, 1000);
    }
  }
  int drip_ = -1, big_ = -1, deaf_ = -1;
  std::vector<int> idle_;
  std::atomic<bool> stop_{false};
  std::atomic<int> dripped_{0};
  std::thread thread_;
};

class StatusPageEndToEnd : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    if (!IsSkipped()) needFaketime();
  }
  // The time of day on row 22, as the idle display writes it.
  std::string clockShown() {
    std::stringstream rows(rig.screen());
    std::string row;
    for (int i = 1; i <= 22 && std::getline(rows, row); ++i) {
    }
    return row.size() >= 77 ? row.substr(69, 8) : std::string();
  }
};

TEST_F(StatusPageEndToEnd, SlowClientsHoldNeitherTheClockNorTheCall) {
  useFreePort();
  const std::string fbb = runCapture({TNCSIM_BINARY, "--print-profile", "--kind", "fbb5"});
  rig.writeLines("KVT.CNF", {"C./tnc:9600,N,8,1", "H TNC=K BEEP=N MYCALL=IW2E2E", fbb.substr(0, fbb.find('\n')),
                             "W 127.0.0.1:" + std::to_string(port), "* fine"});
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  rig.writeHelp();
  ASSERT_TRUE(rig.startSim({"--rate", "0", "--new-per-call", "2"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:45"));
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
  ASSERT_TRUE(waitFor([&] { return contains(get(port, "/api/status"), "\"call\":\"IW2E2E\""); }, 10))
      << rig.screenDump();

  {
    Crowd crowd(port);
    // Eight seconds of the clock while they hang on.
    std::vector<std::string> seen;
    double longestGap = 0;
    auto lastChange = std::chrono::steady_clock::now();
    const auto until = lastChange + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < until) {
      const std::string shown = clockShown();
      const auto now = std::chrono::steady_clock::now();
      if (!shown.empty() && (seen.empty() || shown != seen.back())) {
        if (!seen.empty()) longestGap = std::max(longestGap, std::chrono::duration<double>(now - lastChange).count());
        seen.push_back(shown);
        lastChange = now;
      }
      waitFor([] { return false; }, 0.1);
    }
    EXPECT_GE(seen.size(), 7u) << rig.screenDump();
    EXPECT_LT(longestGap, 2.0) << "the clock stood still";
    EXPECT_GE(crowd.dripped(), 6);
    std::printf("status page crowd: %zu clock seconds seen in 8 s, longest gap %.2f s, %d bytes dripped\n",
                seen.size(), longestGap, crowd.dripped());
    // The call of 10:30:00 starts on time and runs to its bye.
    ASSERT_TRUE(rig.waitSimLog("connecting IW2BSR", 20)) << rig.screenDump();
    ASSERT_TRUE(rig.waitSimLog("bbs closes the link", 60)) << rig.screenDump();
  }
  EXPECT_TRUE(std::regex_search(readFile(rig.path("KVT.LOG")), std::regex(R"( 10:30:0[0-2] )")))
      << readFile(rig.path("KVT.LOG"));
  // With the crowd gone the page answers again, the call in its history.
  ASSERT_TRUE(waitFor([&] { return contains(get(port, "/api/status"), "\"outcome\":\"done\""); }, 15))
      << get(port, "/api/status");
  EXPECT_TRUE(contains(readFile(rig.path("KVT.HIS")), " IW2BSR ")) << readFile(rig.path("KVT.HIS"));
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(15)) << rig.screenDump();
}

}  // namespace
}  // namespace e2e
