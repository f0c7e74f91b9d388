// Fuzz target: monitor lines between calls (TNC kind "K", no beeps) through
// the receive handler into the traffic table. The first byte sets the time
// of day the input starts at; after every line the clock moves on a few
// seconds and every 15 the rate is shown, as the main loop does. The frame
// of the table, its row counters and a full redraw must survive any input.
#include <string>
#include <string_view>

#include "calls/call.h"
#include "app/test_call_station.h"
#include "app/memory_station.h"
#include "app/station.h"
#include "platform/cp437.h"
#include "screen/main_screen.h"
#include "screen/test_rows.h"
#include "screen/traffic_monitor.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

// The station before its first line. With drawn null the main screen is
// drawn as the program draws it; otherwise the screen is set to one drawn
// so before (the same for every input: it depends on nothing the first byte
// sets).
void setUp(MemoryStation& ts, uint8_t timeByte, const Screen* drawn) {
  Station& st = ts.station;
  st.config.tncKind = 'K';
  st.config.beep = 'N';
  ScheduleEntry e;
  e.bbsCall = "IW0ABC-1";
  e.software = "FBB     ";
  st.schedule.entries = {e};
  st.schedule.entryCount = 1;
  st.nextCall.viaText = ")" + std::string(13, ' ');
  st.nextCall.nextCallTime = "07:05:00";
  st.tnc.monitorOn = (timeByte & 1) != 0;
  // Spread over the day, the last values just before midnight so that row
  // ages wrap.
  const int start = timeByte >= 0xF0 ? 86400 - 16 * (0x100 - timeByte) : timeByte * 337;
  ts.clock.setTimeOfDay(start / 3600, start / 60 % 60, start % 60);
  if (drawn == nullptr) {
    kvt::testing::drawMainScreenOf(st);
  } else {
    ts.screen = *drawn;
  }
  st.wire.setReceive(ReceiveMode::On);
}

KVT_FUZZ_CHECK bool sameStart(const MemoryStation& a, const MemoryStation& b) {
  const TrafficTable& x = a.station.traffic;
  const TrafficTable& y = b.station.traffic;
  return a.screen == b.screen && a.station.wire.receive() == b.station.wire.receive() &&
         a.station.tnc.monitorOn == b.station.tnc.monitorOn && x.frameRate == y.frameRate &&
         x.frameTally == y.frameTally && x.previousFrameRate == y.previousFrameRate && x.nextFreeRow == y.nextFreeRow &&
         x.currentRow == y.currentRow && a.link.written() == b.link.written() &&
         a.clock.monotonic() == b.clock.monotonic() && a.clock.now() == b.clock.now();
}

// The main screen as set-up draws it, drawn once a process. Before it is
// used, every first byte is set up both ways and must give the same
// station, or the inputs would not start where the program does.
const Screen& drawnScreen() {
  static const Screen drawn = [] {
    MemoryStation ts;
    setUp(ts, 0, nullptr);
    const Screen screen = ts.screen;
    for (int b = 0; b < 256; ++b) {
      MemoryStation full;
      MemoryStation copied;
      setUp(full, static_cast<uint8_t>(b), nullptr);
      setUp(copied, static_cast<uint8_t>(b), &screen);
      if (!sameStart(full, copied)) fuzz::fail("monitor: the screen drawn once differs from the one set-up draws");
    }
    return screen;
  }();
  return drawn;
}

// The frame's two bars in code page 437, and the screen as last checked.
struct Bars {
  uint8_t doubleBar = static_cast<uint8_t>(cp437FromUtf8("║")[0]);
  uint8_t singleBar = static_cast<uint8_t>(cp437FromUtf8("│")[0]);
  uint64_t checkedVersion = 0;
  bool checked = false;
};

KVT_FUZZ_CHECK void checkFrame(const Station& st, Bars& bars, const char* when) {
  const TrafficTable& t = st.traffic;
  if (t.nextFreeRow < 1 || t.nextFreeRow > TrafficTable::kRows + 1) fuzz::fail("monitor: nextFreeRow out of range");
  if (t.currentRow < 1 || t.currentRow > TrafficTable::kRows) fuzz::fail("monitor: currentRow out of range");
  const Screen& screen = st.io.screen;
  // The screen bumps its version on every change: a screen that did not
  // change since it passed still has its frame.
  if (bars.checked && screen.version() == bars.checkedVersion) return;
  for (int row = 6; row <= 20; ++row) {
    const uint8_t* glyphs = screen.rowGlyphs(row);  // column c at c - 1
    if (glyphs[0] != bars.doubleBar || glyphs[79] != bars.doubleBar) fuzz::fail(when);
    for (int col : {12, 22, 27, 30, 35, 44}) {
      if (glyphs[col - 1] != bars.singleBar) fuzz::fail(when);
    }
  }
  bars.checked = true;
  bars.checkedVersion = screen.version();
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(traffic_monitor) {
  if (size < 1) return 0;
  kvt::MemoryStation ts;
  kvt::setUp(ts, data[0], &kvt::drawnScreen());
  kvt::Station& st = ts.station;
  kvt::Bars bars;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  double sinceRefresh = 0;
  size_t from = 0;
  while (from < input.size()) {
    const size_t cr = input.find('\r', from);
    const size_t end = cr == std::string_view::npos ? input.size() : cr + 1;
    const std::string_view piece = input.substr(from, end - from);
    from = end;
    ts.link.feed(piece);
    kvt::testing::serviceLink(st);
    kvt::checkFrame(st, bars, "monitor: a line broke the table frame");
    const double step = static_cast<double>(piece.size() % 5);
    ts.clock.advance(step);
    sinceRefresh += step;
    if (sinceRefresh >= 15) {
      sinceRefresh = 0;
      kvt::testing::monitorOf(st).updateFrameRate();
      kvt::checkFrame(st, bars, "monitor: the rate broke the table frame");
    }
  }
  // The table as a full redraw shows it.
  kvt::testing::drawMainScreenOf(st);
  kvt::checkFrame(st, bars, "monitor: the redraw broke the table frame");
  return 0;
}
