// Monitor lines through a real pseudo-terminal into the real receive path:
// the serial link reading the slave side, the receive notification and the
// traffic monitor (BEEP=N), as between calls.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <termios.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/test_station.h"
#include "app/station_select.h"
#include "calls/call.h"
#include "platform/port_address.h"
#include "platform/serial_link.h"
#include "store/pending_lists.h"
#include "store/test_profile.h"
#include "app/test_call_station.h"

namespace kvt {
namespace {

// Headers from 20 stations, half of them UI frames with an information
// line: 30 lines per round.
std::string monitorTraffic() {
  std::string out;
  for (int i = 0; i < 20; ++i) {
    const std::string source = "IW" + std::to_string(i % 10) + "AB" + static_cast<char>('A' + i);
    if (i % 2 == 0) {
      out += source + ">BEACON,IR2UFV*: <UI>:\rSabato alle 21 riunione di sezione, 73 a tutti\r";
    } else {
      out += source + ">IK2XYZ: <I R" + std::to_string(i % 8) + " S" + std::to_string((i + 3) % 8) + ">\r";
    }
  }
  return out;
}

void BM_MonitorLinesThroughPty(benchmark::State& state) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  TestStation ts;
  SystemClock clock;
  auto link = makeSystemLink();
  PortAddress address;
  std::string message;
  parsePortAddress(std::string(::ptsname(master)) + ":9600,N,8,1", address, message);
  if (link->open(address, message) != 0) {
    state.SkipWithError(message.c_str());
    ::close(master);
    return;
  }
  Station st{Platform{clock, *link, ts.screen, ts.keyboard, ts.files, ts.printer, ts.tone, ts.waiter}};
  st.config.tncKind = 'K';
  st.config.beep = 'N';
  st.tnc.monitorOn = true;
  st.wire.setReceive(ReceiveMode::On);

  std::string block;
  for (int i = 0; i < 200; ++i) block += monitorTraffic();  // 6,000 lines, about 270 KB
  const int64_t linesPerBlock = 200 * 30;
  for (auto _ : state) {
    size_t offered = 0;
    int64_t tally = 0;
    while (offered < block.size()) {
      const ssize_t n = ::write(master, block.data() + offered, block.size() - offered);
      if (n > 0) offered += static_cast<size_t>(n);
      testing::serviceLink(st);
      tally = st.traffic.frameTally;
    }
    // What is still in the kernel's buffer.
    for (int idle = 0; idle < 3;) {
      pollfd p{link->pollFd(), POLLIN, 0};
      if (::poll(&p, 1, 1) <= 0) {
        ++idle;
        continue;
      }
      testing::serviceLink(st);
    }
    benchmark::DoNotOptimize(tally);
  }
  state.SetItemsProcessed(state.iterations() * linesPerBlock);
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * linesPerBlock), benchmark::Counter::kIsRate);
  link->close();
  ::close(master);
}
BENCHMARK(BM_MonitorLinesThroughPty)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading a BBS's messages: the time from the BBS's prompt after a text to
// the read command for the next message, as the BBS sees it on the master
// side of a pseudo-terminal. The same BBS runs once against the station
// (its real link, receive path and registration on the real disk, so the
// text's sync and the header's write are in the run) and once against a
// trivial responder that answers every prompt at once: the difference is
// the station's own share.
constexpr int kMessagesPerCall = 40;
constexpr const char* kPrompt = "de IK2XYZ-BBS>";

using Clock = std::chrono::steady_clock;

// Lines from a descriptor, read in blocks.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line without its CR; false after a second of silence or an
  // error.
  bool next(std::string& line) {
    for (;;) {
      const size_t cr = held_.find('\r');
      if (cr != std::string::npos) {
        line = held_.substr(0, cr);
        held_.erase(0, cr + 1);
        return true;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) return false;
      char buf[4096];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) return false;
      held_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  std::string held_;
};

void writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    }
  }
}

// The BBS of one call: prompt, the list at the first command, then a text
// and a prompt at each read command; returns the prompt-to-command times
// of the reads (seconds).
std::vector<double> bbsCall(int master) {
  std::vector<double> times;
  std::string line;
  LineReader in(master);
  writeAll(master, std::string(kPrompt) + "\r");
  if (!in.next(line)) return times;  // "L"
  std::string list;
  for (int i = 0; i < kMessagesPerCall; ++i)
    list += std::to_string(10000 + i) + " B   1234 TUTTI   @ITA   IW2BSR  Riunione di sezione\r";
  writeAll(master, list + kPrompt + "\r");
  if (!in.next(line)) return times;  // the first "R "
  for (int i = 0; i < kMessagesPerCall; ++i) {
    std::string text;
    for (int k = 0; k < 20; ++k) text += "Riga " + std::to_string(k) + " del messaggio, con un po' di testo in piu'.\r";
    writeAll(master, text);
    // The text is taken in before the prompt comes, as over a radio link:
    // what is timed is the prompt alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    writeAll(master, std::string(kPrompt) + "\r");
    const Clock::time_point prompted = Clock::now();
    if (!in.next(line)) return times;
    times.push_back(std::chrono::duration<double>(Clock::now() - prompted).count());
  }
  return times;
}

int openPtyMaster(std::string& slave) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
  slave = ::ptsname(master);
  termios tio{};
  ::tcgetattr(master, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(master, TCSANOW, &tio);
  return master;
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// One call against the station; the mean prompt-to-command time.
double stationCall() {
  std::string slave;
  const int master = openPtyMaster(slave);
  if (master < 0) return -1;
  TestStation ts;
  SystemClock clock;
  auto link = makeSystemLink();
  PortAddress address;
  std::string message;
  parsePortAddress(slave + ":9600,N,8,1", address, message);
  if (link->open(address, message) != 0) {
    ::close(master);
    return -1;
  }
  Station st{Platform{clock, *link, ts.screen, ts.keyboard, ts.files, ts.printer, ts.tone, ts.waiter}};
  ts.dir.write("KVT.MES", "\r\n");
  st.config.profiles = {listTestProfile()};
  ScheduleEntry e;
  e.bbsCall = "IK2XYZ  ";
  e.software = "FBB     ";
  e.callMinSec = "1500";
  e.fromHour = "00";
  e.toHour = "23";
  st.schedule.entries = {e};
  st.schedule.entryCount = 1;
  st.schedule.currentEntry = 1;
  selectEntryOf(st);
  st.wire.setReceive(ReceiveMode::On);
  testing::records(st.call).callActive = testing::records(st.call).tncReady = testing::records(st.call).connectSent = true;
  testing::enterStep(st.call, Step::Command);
  st.pending.messagesDone = st.pending.uploadsDone = st.pending.downloadsDone = true;

  std::vector<double> times;
  std::thread bbs([&] { times = bbsCall(master); });
  // The station's side: the loop's wait and the receive notification.
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);
  while (st.call.step() != Step::Idle && Clock::now() < giveUp) {
    pollfd p{link->pollFd(), POLLIN, 0};
    ::poll(&p, 1, 50);
    testing::serviceLink(st);
  }
  bbs.join();
  link->close();
  ::close(master);
  return times.size() == kMessagesPerCall ? mean(times) : -1;
}

// One call against a responder that answers every prompt at once.
double trivialCall() {
  std::string slave;
  const int master = openPtyMaster(slave);
  if (master < 0) return -1;
  const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  std::vector<double> times;
  std::thread bbs([&] { times = bbsCall(master); });
  std::string line;
  LineReader in(fd);
  while (in.next(line)) {
    if (line.find(kPrompt) != std::string::npos) writeAll(fd, "R 10000\r");
  }
  bbs.join();
  ::close(fd);
  ::close(master);
  return times.size() == kMessagesPerCall ? mean(times) : -1;
}

void BM_ReadPromptToNextCommand(benchmark::State& state) {
  double station = 0, trivial = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    const double s = stationCall();
    const double t = trivialCall();
    if (s < 0 || t < 0) {
      state.SkipWithError("a call did not run to its end");
      return;
    }
    station += s;
    trivial += t;
    ++calls;
  }
  station /= static_cast<double>(calls);
  trivial /= static_cast<double>(calls);
  state.counters["station_ms"] = station * 1e3;
  state.counters["trivial_ms"] = trivial * 1e3;
  state.counters["own_ms"] = (station - trivial) * 1e3;
  state.counters["ratio"] = trivial > 0 ? station / trivial : 0;
}
BENCHMARK(BM_ReadPromptToNextCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace kvt
