// One day-list page scan over an index of 9,999 headers (numbers 2 to
// 10000), on the disk index through the record seam.
#include <benchmark/benchmark.h>

#include <string>

#include "desk/test_kit.h"
#include "desk/day_list.h"
#include "store/message_index.h"

namespace kvt {
namespace {

constexpr int kLast = 10000;

// Every header dated oldDate except the last `recent`, dated today.
void makeIndex(OnDisk<DeskKit>& ts, int recent) {
  std::unique_ptr<RecordFile> index;
  ts.files.openRecords(kIndexName, index);
  ControlRecord c;
  blankTextFields(c);
  c.number = kLast;
  writeControl(*index, c);
  for (int n = 2; n <= kLast; ++n) {
    MessageHeader h;
    h.type = "B ";
    h.from = "IW0ABC  ";
    h.to = "ALL     ";
    h.atBbs = "@IK0XYZ ";
    h.date = n > kLast - recent ? "23/12/26" : "01/06/26";
    h.time = "10:05";
    h.title = fitLeft("Title " + std::to_string(n), 25);
    h.number = static_cast<float>(n);
    h.size = fitRight("1234", 6);
    // Unsynced writes: only the scan is measured.
    index->write(n, encodeRecord(h));
  }
  index->close();
}

// The whole viewer: day prompt (Enter = today), the scan, the page, Escape.
void scanAll(benchmark::State& state, int recent) {
  OnDisk<DeskKit> ts;
  makeIndex(ts, recent);
  for (auto _ : state) {
    ts.keyboard.type("\r");
    ts.keyboard.press(keys::kEscape);
    showDayList(ts.files, ts.screen, ts.keyboard, ts.waiter,
                ts.printer, ts.clock, ts.journal, ts.dayList);
  }
  state.counters["headers/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * (kLast - 1), benchmark::Counter::kIsRate);
}

// Nothing matches: the scan reads all 9,999 headers and shows an empty page.
void BM_DayListScanNoMatch(benchmark::State& state) { scanAll(state, 0); }
// Today's 21 messages are the last ones: the scan reads all to fill the page.
void BM_DayListScanLastPage(benchmark::State& state) { scanAll(state, 21); }

BENCHMARK(BM_DayListScanNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayListScanLastPage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvt
