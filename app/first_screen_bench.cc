// Start-up to a full main screen, as the real program does it: a working
// directory with a clean index of 9,999 headers, a TNC on a pseudo-terminal,
// the real files, link, clock and waiter. The time runs from the start of
// start-up to the first moment the screen is handed to the display with
// the main screen on it (before the TNC set-up pause).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/main_loop.h"
#include "app/startup.h"
#include "core/error_places.h"
#include "core/test_files.h"
#include "app/test_station.h"
#include "store/message_index.h"
#include "store/registration.h"
#include "store/test_profile.h"

namespace kvt {
namespace {

bool shows(const Screen& screen, const std::string& text) {
  for (int r = 1; r <= Screen::kRows; ++r) {
    if (screen.rowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

// KVT.MES with headers 2..9999 and the batch closed.
void fillIndex(TestStation& t) {
  const SoftwareProfile p = listTestProfile();
  t.station.profile = &p;
  t.dir.write("KVT.MES", "\r\n");
  t.station.messageBase.open(place::kListIndexOpen, {});
  const std::string line = "12345 B   1234 TUTTI   @ITA   IW2BSR  Riunione di sezione";
  for (int n = 2; n <= kMaxMessageNumber; ++n) {
    Registration& reg = t.station.reg;
    if (reg.listIndex > Registration::kSlots) {
      reg.listIndex = reg.readIndex = 1;
      reg.waiting.clear();
    }
    const std::string number = std::to_string(10000 + n).substr(0, 5);
    registerHeader(t.station, number + line.substr(5), number);
  }
  ControlRecord c;
  readControl(*t.station.messageBase.index(), c);
  c.dirtyFlag = "0";
  writeControl(*t.station.messageBase.index(), c);
  t.station.messageBase.letGo();
  t.station.profile = nullptr;
}

void BM_StartUpToMainScreen(benchmark::State& state) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  TestStation t;
  fillIndex(t);
  t.dir.write("KVT.CNF", lines({"C" + std::string(::ptsname(master)) + ":9600,N,8,1", "HTNC=K BEEP=N MYCALL=I1ZZZZ",
                                profileLine("FBB     ", ">"), "fine"}));
  t.dir.write("KVT.DAT", lines({"I1ABC           3000FBB     0023", "fine"}));
  for (auto _ : state) {
    SystemClock clock;
    DiskFiles files(t.dir.path());
    auto link = makeSystemLink();
    Screen screen;
    FakeKeyboard keyboard;
    FakePrinter printer;
    FakeTone tone;
    PollWaiter waiter(clock, keyboard, *link);
    Station st{Platform{clock, *link, screen, keyboard, files, printer, tone, waiter}};
    double shownAt = -1;
    waiter.beforeBlock = [&] {
      if (shownAt < 0 && shows(screen, st.version) && shows(screen, "I1ABC")) shownAt = clock.monotonic();
    };
    const double start = clock.monotonic();
    if (!startUp(st)) {
      state.SkipWithError(st.stopMessage.c_str());
      break;
    }
    runPass(st);
    if (shownAt < 0) {
      state.SkipWithError("the main screen never showed");
      break;
    }
    state.SetIterationTime(shownAt - start);
    char drain[4096];
    while (::read(master, drain, sizeof drain) > 0) {
    }
  }
  ::close(master);
}
BENCHMARK(BM_StartUpToMainScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace kvt
