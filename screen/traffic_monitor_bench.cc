// Lines per second through the monitor step, drawing included. A 9600-baud
// TNC delivers at most 960 characters a second: some 24 header lines of 40
// characters (48 of the shortest, 20 characters).
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "screen/test_kit.h"
#include "screen/main_screen.h"
#include "screen/test_rows.h"
#include "screen/traffic_monitor.h"

namespace kvt {
namespace {

void setUp(ScreenKit& ts, char beep) {
  ts.config.tncKind = 'K';
  ts.config.beep = beep;
  ts.useScreenEntry();
  ts.drawMainScreen();
}

// Twenty stations heard in turn (so the full table reuses rows), with the
// information lines of their UI and I frames.
std::array<std::string, 40> traffic() {
  std::array<std::string, 40> lines;
  const char* types[] = {"<UI>:", "<RR3>", "<I R2 S5>:", "<RNR1>", "<DM>", "<C>", "<ui>:", "<UA>"};
  for (size_t i = 0; i < 20; ++i) {
    lines[2 * i] = "IW" + std::to_string(i) + "ABC-" + std::to_string(i % 16) + ">IK0XYZ,IR0DIG*: " + types[i % 8];
    lines[2 * i + 1] = "Information text of frame " + std::to_string(i) + ", about forty characters";
  }
  return lines;
}

void monitorLines(benchmark::State& state, char beep) {
  ScreenKit ts;
  setUp(ts, beep);
  const auto lines = traffic();
  size_t i = 0;
  std::string received;  // the line as the receive path hands it on
  for (auto _ : state) {
    received = lines[i];
    benchmark::DoNotOptimize(ts.monitor().processMonitorLine(received));
    if (++i == lines.size()) {
      i = 0;
      // Keep the tone recorder from growing without bound.
      ts.tone.frequencies.clear();
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MonitorLine(benchmark::State& state) { monitorLines(state, 'N'); }
void BM_MonitorLineWithTunes(benchmark::State& state) { monitorLines(state, 'S'); }

// The rate update on its own, run every 15 seconds.
void BM_UpdateFrameRate(benchmark::State& state) {
  ScreenKit ts;
  setUp(ts, 'N');
  for (auto _ : state) {
    ts.traffic.frameTally = 7;
    ts.monitor().updateFrameRate();
  }
}

BENCHMARK(BM_MonitorLine);
BENCHMARK(BM_MonitorLineWithTunes);
BENCHMARK(BM_UpdateFrameRate);

}  // namespace
}  // namespace kvt
