// A full message index: numbers 2 to 9999, the most a four-digit index
// holds (9,999 records with the ControlRecord). Registration as the list
// phase does it (a header and a ControlRecord write, each synced, and a log
// line per message), reading every header back, and the database check over
// them.
#include <benchmark/benchmark.h>

#include <memory>

#include "store/database_check.h"
#include "store/message_index.h"
#include "store/registration.h"
#include "store/test_profile.h"
#include "store/test_registration.h"

namespace kvt {
namespace {

constexpr int kLast = kMaxMessageNumber;

// Registers numbers 2..kLast through registerHeader, the tables emptied
// every 500 as a finished list would.
void registerAll(OnDisk<StoreKit>& t, const SoftwareProfile& p) {
  t.profile = &p;
  t.promptText = p.promptText;
  t.messageBase.open(place::kListIndexOpen, {});
  const std::string line = "12345 B   1234 TUTTI   @ITA   IW2BSR  Riunione di sezione";
  for (int n = 2; n <= kLast; ++n) {
    Registration& reg = t.reg;
    if (reg.listIndex > Registration::kSlots) {
      reg.listIndex = reg.readIndex = 1;
      reg.waiting.clear();  // read: they no longer wait
    }
    const std::string number = std::to_string(10000 + n).substr(0, 5);
    registerHeader(t, number + line.substr(5), number);
  }
  t.messageBase.letGo();
}

void BM_RegisterHeaders(benchmark::State& state) {
  const SoftwareProfile p = listTestProfile();
  for (auto _ : state) {
    state.PauseTiming();
    auto t = std::make_unique<OnDisk<StoreKit>>();
    t->tmp.write("KVT.MES", "\r\n");
    state.ResumeTiming();
    registerAll(*t, p);
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (kLast - 1));
}
BENCHMARK(BM_RegisterHeaders)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadBackHeaders(benchmark::State& state) {
  OnDisk<StoreKit> t;
  t.tmp.write("KVT.MES", "\r\n");
  const SoftwareProfile p = listTestProfile();
  registerAll(t, p);
  std::unique_ptr<RecordFile> index;
  t.files.openRecords(kIndexName, index);
  for (auto _ : state) {
    int live = 0;
    for (int n = 2; n <= kLast; ++n) {
      MessageHeader h;
      readHeader(*index, n, h);
      live += isDeleted(h) ? 0 : 1;
    }
    benchmark::DoNotOptimize(live);
  }
  state.SetItemsProcessed(state.iterations() * (kLast - 1));
}
BENCHMARK(BM_ReadBackHeaders)->Unit(benchmark::kMillisecond);

// The check over the full index; every `missingEvery`-th text is missing
// (0: none), so that many headers are marked and written back.
void BM_DatabaseCheck(benchmark::State& state) {
  const int missingEvery = static_cast<int>(state.range(0));
  OnDisk<StoreKit> t;
  t.tmp.write("KVT.MES", "\r\n");
  const SoftwareProfile p = listTestProfile();
  registerAll(t, p);
  const std::string registered = t.tmp.read("KVT.MES");
  for (int n = 2; n <= kLast; ++n) {
    if (missingEvery == 0 || n % missingEvery != 0) t.tmp.write(messageFileName(n), "Sabato alle 21.\r\n73\r\n");
  }
  for (auto _ : state) {
    state.PauseTiming();
    t.tmp.write("KVT.MES", registered);
    std::unique_ptr<RecordFile> index;
    t.files.openRecords(kIndexName, index);
    state.ResumeTiming();
    checkDatabase(t.screen, t.files, t.journal, *index);
  }
  state.SetItemsProcessed(state.iterations() * (kLast - 1));
}
BENCHMARK(BM_DatabaseCheck)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvt
