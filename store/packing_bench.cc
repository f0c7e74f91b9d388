// Expiry and packing of a full base: numbers 2 to 9999, a third of them
// older than KEEP=30 days, every text its own file. Beside it, as the
// yardstick of the same machine in the same run, one read of every header.
// The counter "fsyncs" counts the syncs asked of the Files seam: file syncs,
// directory syncs, and the directory sync that each synced rename makes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "store/test_kit.h"
#include "platform/clock.h"
#include "store/base_numbers.h"
#include "store/expiry.h"
#include "store/message_index.h"
#include "store/packing.h"
#include "store/registration.h"

namespace kvt {
namespace {

// One tally shared by reference among the files wrapper and every writer and record file it hands
// out, so it must outlive them all.
struct Counts {
  int syncs = 0;
};

// Passes each call to the writer it owns. The sync is counted before it is forwarded, so one that
// fails counts as well.
class CountingWriter : public FileWriter {
 public:
  CountingWriter(std::unique_ptr<FileWriter> inner, Counts& c) : inner_(std::move(inner)), c_(c) {}
  int write(std::string_view bytes) override { return inner_->write(bytes); }
  int sync() override {
    ++c_.syncs;
    return inner_->sync();
  }
  int close() override { return inner_->close(); }

 private:
  std::unique_ptr<FileWriter> inner_;
  Counts& c_;
};

class CountingRecords : public RecordFile {
 public:
  CountingRecords(std::unique_ptr<RecordFile> inner, Counts& c) : inner_(std::move(inner)), c_(c) {}
  int read(int n, Record& out) override { return inner_->read(n, out); }
  int write(int n, const Record& data) override { return inner_->write(n, data); }
  int sync() override {
    ++c_.syncs;
    return inner_->sync();
  }
  int close() override { return inner_->close(); }

 private:
  std::unique_ptr<RecordFile> inner_;
  Counts& c_;
};

// Stands between the store and the real directory. Files opened for writing or as records come
// back wrapped, so their later syncs reach the same tally; text readers have no sync to count and
// pass through as they are.
class CountingFiles : public Files {
 public:
  CountingFiles(Files& inner, Counts& c) : inner_(inner), c_(c) {}
  int openText(std::string_view name, std::unique_ptr<TextReader>& out) override { return inner_.openText(name, out); }
  int openWrite(std::string_view name, Mode mode, std::unique_ptr<FileWriter>& out) override {
    std::unique_ptr<FileWriter> w;
    const int err = inner_.openWrite(name, mode, w);
    // On an error the caller's pointer is left untouched and only the code goes back.
    if (err == 0) out = std::make_unique<CountingWriter>(std::move(w), c_);
    return err;
  }
  int openRecords(std::string_view name, std::unique_ptr<RecordFile>& out) override {
    std::unique_ptr<RecordFile> r;
    const int err = inner_.openRecords(name, r);
    if (err == 0) out = std::make_unique<CountingRecords>(std::move(r), c_);
    return err;
  }
  bool exists(std::string_view name) override { return inner_.exists(name); }
  int listNames(std::vector<std::string>& out) override { return inner_.listNames(out); }
  int length(std::string_view name, int64_t& bytes) override { return inner_.length(name, bytes); }
  int remove(std::string_view name) override { return inner_.remove(name); }
  int rename(std::string_view from, std::string_view to) override {
    // Counts the directory sync that is part of this rename; renameUnsynced makes none and so adds
    // nothing.
    ++c_.syncs;
    return inner_.rename(from, to);
  }
  int renameUnsynced(std::string_view from, std::string_view to) override { return inner_.renameUnsynced(from, to); }
  int syncDirectory() override {
    ++c_.syncs;
    return inner_.syncDirectory();
  }

 private:
  Files& inner_;
  Counts& c_;
};

// Writes through t.disk and not through the counting wrapper, so building the base adds nothing to
// the tally.
void fullBase(RealDirectory& t) {
  std::unique_ptr<RecordFile> index;
  t.disk.openRecords(kIndexName, index);
  MessageHeader h;
  for (int n = 2; n <= kMaxMessageNumber; ++n) {
    h.type = "B ";
    h.from = "IW2BSR  ";
    h.to = "TUTTI   ";
    // Seen from 1 March 2024 these dates are 46 and 10 days old, so with 30 days kept just the
    // multiples of 3 expire: 3333 of 9998 messages, leaving 6665.
    h.date = n % 3 == 0 ? "15/01/24" : "20/02/24";
    h.title = fitLeft("Titolo " + std::to_string(n), 25);
    h.number = static_cast<float>(n);
    writeHeader(*index, n, h);
    t.tmp.write(messageFileName(n), "Testo del messaggio " + std::to_string(n) + "\r\n");
  }
  ControlRecord c;
  c.number = static_cast<float>(kMaxMessageNumber);
  // "1" would mean a batch left open, and packBase would check the whole base first, within the
  // measured time.
  c.dirtyFlag = "0";
  writeControl(*index, c);
}

// Each iteration needs a base of its own, because a packed one has no deleted records left and a
// second pack would return NothingDeleted.
void BM_ExpireAndPackFullBase(benchmark::State& state) {
  int syncs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RealDirectory t;
    fullBase(t);
    // Declared before files and s, which refer to it, and so destroyed after them.
    Counts counts;
    CountingFiles files(t.disk, counts);
    StoreKit s{files};
    s.config.keepDays = 30;
    const WallTime today{2024, 3, 1, 0, 0, 30, 0};
    state.ResumeTiming();
    // Has to run before packBase: the fresh base holds no deleted header until expiry marks some.
    expireMessages(s.numbers(), s.config.keepDays, today);
    if (packBase(s.numbers(), s.screen).result !=
        PackResult::Packed)
      state.SkipWithError("not packed");
    state.PauseTiming();
    // Assigned, not added up: the counter reports the syncs of the last iteration, expiry and pack
    // together.
    syncs = counts.syncs;
    state.ResumeTiming();
  }
  state.counters["fsyncs"] = syncs;
}
// The fixed count keeps the library from choosing its own number of iterations, each of which
// writes 9998 text files.
BENCHMARK(BM_ExpireAndPackFullBase)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading changes nothing, so one base serves all iterations. The index is opened anew in each,
// which puts the open and close in the measured time.
void BM_ReadEveryHeader(benchmark::State& state) {
  RealDirectory t;
  fullBase(t);
  for (auto _ : state) {
    std::unique_ptr<RecordFile> index;
    t.disk.openRecords(kIndexName, index);
    int live = 0;
    for (int n = 2; n <= kMaxMessageNumber; ++n) {
      MessageHeader h;
      readHeader(*index, n, h);
      live += isDeleted(h) ? 0 : 1;
    }
    // Keeps the compiler from dropping the count as unused.
    benchmark::DoNotOptimize(live);
  }
}
BENCHMARK(BM_ReadEveryHeader)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvt
