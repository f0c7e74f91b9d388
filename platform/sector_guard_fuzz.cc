// Fuzz target: the side images of KVT.MES's sectors (KVT.DWB, KVT.DW2) as a
// start-up finds them after a cut, written by anyone. Input: byte 0 picks
// which side files exist (bit 0 KVT.DWB, bit 1 KVT.DW2); then KVT.DWB's
// bytes, a NUL byte, KVT.DW2's bytes, a NUL byte, and KVT.MES (at most 48
// records).
//
// Checks: no crash; both side files there afterwards, at least whole size
// and void (no image left to apply); KVT.MES changed, if at all, inside one 512-byte
// sector (a file made longer: zeros before it, by a sector at most), only
// when a side file held a whole image, and never shorter; a second recovery
// restores nothing and changes no file. Then a record written through the
// guard leaves its image whole until the sync, the sync voids it, the
// bytes are in place, and no file was made or removed by either.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory_files.h"
#include "platform/sector_guard.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

constexpr size_t kMaxIndex = 48 * RecordFile::kRecordSize;

// The bytes that differ (past the old end: those that are not the zeros of
// a hole) all lie in one 512-byte sector.
KVT_FUZZ_CHECK bool changedInOneSector(const std::string& before, const std::string& after) {
  if (after.size() < before.size()) return false;
  size_t first = std::string::npos, last = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    const bool changed = i < before.size() ? after[i] != before[i] : after[i] != '\0';
    if (!changed) continue;
    if (first == std::string::npos) first = i;
    last = i;
  }
  return first == std::string::npos || first / 512 == last / 512;
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(sector_guard) {
  using namespace kvt;
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t end1 = std::min(rest.find('\0'), rest.size());
  const std::string side1(rest.substr(0, end1));
  const std::string_view rest2 = end1 < rest.size() ? rest.substr(end1 + 1) : std::string_view();
  const size_t end2 = std::min(rest2.find('\0'), rest2.size());
  const std::string side2(rest2.substr(0, end2));
  const std::string_view indexBytes = end2 < rest2.size() ? rest2.substr(end2 + 1) : std::string_view();
  const std::string index(indexBytes.substr(0, kMaxIndex));

  MemoryFiles dir;
  dir.put("KVT.MES", index);
  if ((data[0] & 1) != 0) dir.put("KVT.DWB", side1);
  if ((data[0] & 2) != 0) dir.put("KVT.DW2", side2);
  const bool hadImage = SectorGuardFiles::holdsImage(dir, "KVT.DWB") || SectorGuardFiles::holdsImage(dir, "KVT.DW2");
  SectorGuardFiles files(dir, "KVT.MES", "KVT.DWB", "KVT.DW2");
  bool restored = false;
  if (files.recover(restored) != 0) fuzz::fail("sector guard: a recovery in memory failed");
  if (restored && !hadImage) fuzz::fail("sector guard: restored with no whole image");
  for (const char* side : {"KVT.DWB", "KVT.DW2"}) {
    // Whole size: room for the largest image (one left longer stays so).
    if (dir.contents(side).size() < 5 * RecordFile::kRecordSize) fuzz::fail("sector guard: a side file not made whole size");
    if (dir.contents(side).compare(0, 12, "KVTDWB2 void") != 0) fuzz::fail("sector guard: a side file not void");
    if (SectorGuardFiles::holdsImage(dir, side)) fuzz::fail("sector guard: an image left after the recovery");
  }
  const std::string after = dir.contents("KVT.MES");
  if (!restored && after != index) fuzz::fail("sector guard: KVT.MES changed with nothing restored");
  if (!changedInOneSector(index, after)) fuzz::fail("sector guard: more than one sector changed");
  // A sector starts within the file: at most one sector longer.
  if (after.size() > index.size() + 512) fuzz::fail("sector guard: KVT.MES made longer than a sector");
  const std::vector<std::string> names = dir.names();
  const std::string side1After = dir.contents("KVT.DWB"), side2After = dir.contents("KVT.DW2");
  if (files.recover(restored) != 0 || restored) fuzz::fail("sector guard: a second recovery restored something");
  if (dir.contents("KVT.MES") != after || dir.contents("KVT.DWB") != side1After || dir.contents("KVT.DW2") != side2After) {
    fuzz::fail("sector guard: a second recovery changed a file");
  }

  std::unique_ptr<RecordFile> records;
  if (files.openRecords("KVT.MES", records) != 0) fuzz::fail("sector guard: KVT.MES not opened");
  RecordFile::Record r{};
  r.fill(static_cast<uint8_t>(data[0]));
  const int number = 1 + static_cast<int>(data[0] % 8);
  if (records->write(number, r) != 0) fuzz::fail("sector guard: a write failed");
  if (!SectorGuardFiles::holdsImage(dir, "KVT.DWB") && !SectorGuardFiles::holdsImage(dir, "KVT.DW2")) {
    fuzz::fail("sector guard: an unsynced write without its image");
  }
  if (records->sync() != 0) fuzz::fail("sector guard: a sync failed");
  records->close();
  if (SectorGuardFiles::holdsImage(dir, "KVT.DWB") || SectorGuardFiles::holdsImage(dir, "KVT.DW2")) {
    fuzz::fail("sector guard: a synced write left its image");
  }
  if (dir.names() != names) fuzz::fail("sector guard: a guarded write made or removed a file");
  const std::string written = dir.contents("KVT.MES");
  const size_t at = static_cast<size_t>(number - 1) * RecordFile::kRecordSize;
  if (written.compare(at, RecordFile::kRecordSize, std::string(RecordFile::kRecordSize, static_cast<char>(data[0]))) != 0) {
    fuzz::fail("sector guard: the record not in place");
  }
  return 0;
}
