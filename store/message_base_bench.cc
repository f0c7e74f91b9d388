// Reading messages into the message base as a call does (a header from the
// list, then the text at the read command), into an empty base and into
// one that already holds 9,000 messages, side by side in each iteration so
// that the ratio is measured in one run on the same machine state.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "store/message_index.h"
#include "store/registration.h"
#include "store/test_profile.h"
#include "store/test_registration.h"

namespace kvt {
namespace {

constexpr int kFullBase = 9000;
constexpr int kRead = 200;  // messages read per measurement

const std::string kListLine = "12345 B   1234 TUTTI   @ITA   IW2BSR  Riunione di sezione";

// A base of `count` messages: their headers in KVT.MES and a MSGn.DAT each.
struct Base {
  OnDisk<StoreKit> t;
  SoftwareProfile profile = listTestProfile();
  std::string index;  // KVT.MES as it was before the reading
  explicit Base(int count) {
    t.profile = &profile;
    t.promptText = profile.promptText;
    t.tmp.write("KVT.MES", "\r\n");
    registerHeaders(count);
    t.messageBase.letGo();
    // A clean batch, as a finished call leaves it.
    std::unique_ptr<RecordFile> f;
    t.files.openRecords(kIndexName, f);
    ControlRecord c;
    readControl(*f, c);
    c.dirtyFlag = "0";
    writeControl(*f, c);
    // Headers turn live when their text is read; these have theirs.
    for (int n = 2; n < count + 2; ++n) {
      MessageHeader h;
      readHeader(*f, n, h);
      h.status = " ";
      writeHeader(*f, n, h);
    }
    f->close();
    for (int n = 2; n < count + 2; ++n) t.tmp.write(messageFileName(n), "Sabato alle 21.\r\n73\r\n");
    index = t.tmp.read("KVT.MES");
  }
  // Each listed message has its own BBS number, as on a real list.
  void registerHeaders(int count) {
    Registration& reg = t.reg;
    for (int i = 0; i < count; ++i) {
      if (reg.listIndex > Registration::kSlots) {
        reg.listIndex = reg.readIndex = 1;
        reg.waiting.clear();  // read: they no longer wait
      }
      const std::string number = std::to_string(nextBbsNumber++);
      registerHeader(t, number + kListLine.substr(5), number);
    }
  }
  int nextBbsNumber = 10000;
  // The list of kRead messages, then each read: prompt, text, prompt...
  double readMessages() {
    const auto start = std::chrono::steady_clock::now();
    Registration& reg = t.reg;
    reg.listIndex = reg.readIndex = 1;
    reg.waiting.clear();
    registerHeaders(kRead);
    for (int i = 0; i <= kRead; ++i) {
      readBodyLine(t, profile.promptText);
      if (i == kRead) break;
      readBodyLine(t, "Sabato alle 21 in sezione.");
      readBodyLine(t, "73 de IW2BSR");
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
  }
  // Back to the base as it was: the new texts and headers go.
  void restore(int count) {
    t.messageBase.letGo();
    for (int n = count + 2; n < count + 2 + kRead; ++n) std::filesystem::remove(t.tmp.path() + "/" + messageFileName(n));
    t.tmp.write("KVT.MES", index);
    std::filesystem::remove(t.tmp.path() + "/KVT.LOG");
    t.link.takeWritten();
  }
};

void BM_ReadIntoEmptyAndFullBase(benchmark::State& state) {
  Base empty(0);
  Base full(kFullBase);
  double emptyTotal = 0, fullTotal = 0;
  for (auto _ : state) {
    const double e = empty.readMessages();
    const double f = full.readMessages();
    emptyTotal += e;
    fullTotal += f;
    state.SetIterationTime(e + f);
    state.PauseTiming();
    empty.restore(0);
    full.restore(kFullBase);
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations()) * kRead;
  state.counters["empty_ms_per_msg"] = emptyTotal / runs * 1e3;
  state.counters["full_ms_per_msg"] = fullTotal / runs * 1e3;
  state.counters["ratio_full_to_empty"] = fullTotal / emptyTotal;
}
BENCHMARK(BM_ReadIntoEmptyAndFullBase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kvt
