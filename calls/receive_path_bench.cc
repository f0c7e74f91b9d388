// Monitor lines through a real pseudo-terminal into the real receive path:
// the serial link reading the slave side, the receive notification and the
// traffic monitor (BEEP=N), as between calls.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "core/test_station.h"
#include "calls/receive_handler.h"
#include "platform/port_address.h"
#include "platform/serial_link.h"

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
  st.call.monitorOn = true;
  st.receive = ReceiveMode::On;

  std::string block;
  for (int i = 0; i < 200; ++i) block += monitorTraffic();  // 6,000 lines, about 270 KB
  const int64_t linesPerBlock = 200 * 30;
  for (auto _ : state) {
    size_t offered = 0;
    int64_t tally = 0;
    while (offered < block.size()) {
      const ssize_t n = ::write(master, block.data() + offered, block.size() - offered);
      if (n > 0) offered += static_cast<size_t>(n);
      serviceLink(st);
      tally = st.traffic.frameTally;
    }
    // What is still in the kernel's buffer.
    for (int idle = 0; idle < 3;) {
      pollfd p{link->pollFd(), POLLIN, 0};
      if (::poll(&p, 1, 1) <= 0) {
        ++idle;
        continue;
      }
      serviceLink(st);
    }
    benchmark::DoNotOptimize(tally);
  }
  state.SetItemsProcessed(state.iterations() * linesPerBlock);
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * linesPerBlock), benchmark::Counter::kIsRate);
  link->close();
  ::close(master);
}
BENCHMARK(BM_MonitorLinesThroughPty)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kvt
