// One record of KVT.MES written in place and synced, on the real disk (a
// temporary directory): with no guard, through the guard as it is (two side
// files made once, overwritten in place, the image voided at the sync), and
// by the earlier protocol (a new side file per write, created, synced with
// its directory, removed at the sync). Side by side in one run, the ratios
// are the figures: guard / none and earlier / guard.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/sector_guard.h"

namespace kvt {
namespace {

struct TempDir {
  std::string path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvt-guard-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

RecordFile::Record recordOf(int64_t n) {
  RecordFile::Record r{};
  r.fill(static_cast<uint8_t>('a' + n % 26));
  return r;
}

// A base of 64 records; each write goes to one of them in turn.
void makeIndex(Files& files) {
  std::unique_ptr<RecordFile> index;
  if (files.openRecords("KVT.MES", index) != 0) return;
  for (int n = 1; n <= 64; ++n) index->write(n, recordOf(n));
  index->sync();
  index->close();
}

void BM_RecordWriteUnguarded(benchmark::State& state) {
  TempDir dir;
  DiskFiles disk(dir.path);
  makeIndex(disk);
  std::unique_ptr<RecordFile> index;
  if (disk.openRecords("KVT.MES", index) != 0) state.SkipWithError("no index");
  int64_t i = 0;
  for (auto _ : state) {
    index->write(static_cast<int>(1 + i % 64), recordOf(i));
    index->sync();
    ++i;
  }
}
BENCHMARK(BM_RecordWriteUnguarded)->Unit(benchmark::kMicrosecond);

void BM_RecordWriteGuarded(benchmark::State& state) {
  TempDir dir;
  DiskFiles disk(dir.path);
  makeIndex(disk);
  SectorGuardFiles guard(disk, "KVT.MES", "KVT.DWB", "KVT.DW2");
  bool restored = false;
  guard.recover(restored);  // the side files made, as at start-up
  std::unique_ptr<RecordFile> index;
  if (guard.openRecords("KVT.MES", index) != 0) state.SkipWithError("no index");
  int64_t i = 0;
  for (auto _ : state) {
    index->write(static_cast<int>(1 + i % 64), recordOf(i));
    index->sync();
    ++i;
  }
}
BENCHMARK(BM_RecordWriteGuarded)->Unit(benchmark::kMicrosecond);

// The earlier protocol, by hand at the system call: the image into a new
// file, its fsync and its directory's, the record in place, its fsync, the
// side file unlinked.
void BM_RecordWriteEarlierGuard(benchmark::State& state) {
  TempDir dir;
  DiskFiles disk(dir.path);
  makeIndex(disk);
  const std::string index = dir.path + "/KVT.MES";
  const std::string side = dir.path + "/KVT.DWB";
  const int fd = ::open(index.c_str(), O_RDWR | O_CLOEXEC);
  const int dirFd = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || dirFd < 0) state.SkipWithError("no index");
  const std::string image(31 + 512, 'i');
  int64_t i = 0;
  for (auto _ : state) {
    const int s = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(::write(s, image.data(), image.size()));
    ::fsync(s);
    ::fsync(dirFd);
    ::close(s);
    const RecordFile::Record r = recordOf(i);
    benchmark::DoNotOptimize(::pwrite(fd, r.data(), r.size(), static_cast<off_t>(i % 64) * 128));
    ::fsync(fd);
    ::unlink(side.c_str());
    ++i;
  }
  if (fd >= 0) ::close(fd);
  if (dirFd >= 0) ::close(dirFd);
}
BENCHMARK(BM_RecordWriteEarlierGuard)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvt
