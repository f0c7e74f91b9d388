#include "platform/sector_guard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/errors.h"
#include "platform/faulty_files.h"
#include "platform/memory_files.h"
#include "platform/power_cut_files.h"

namespace kvt {
namespace {

RecordFile::Record recordOf(char c) {
  RecordFile::Record r{};
  r.fill(static_cast<uint8_t>(c));
  return r;
}

std::string six(char a, char b, char c, char d) {
  return std::string(128, a) + std::string(128, b) + std::string(128, c) + std::string(128, d);
}

// The side file's header (its first record) without the blanks and CR LF.
std::string headerOf(const std::string& side) {
  std::string h = side.substr(0, 128);
  while (!h.empty() && (h.back() == ' ' || h.back() == '\r' || h.back() == '\n')) h.pop_back();
  return h;
}

bool isVoid(const MemoryFiles& dir, const char* side) {
  const std::string bytes = dir.contents(side);
  return bytes.size() == 640 && headerOf(bytes) == "KVTDWB2 void";
}

struct Guarded {
  MemoryFiles dir;
  SectorGuardFiles files{dir, "KVT.MES", "KVT.DWB", "KVT.DW2"};
};

// In place, as without the guard; the side image whole only while
// unsynced, the side files overwritten in place, never made again.
TEST(SectorGuard, AWriteIsImagedFirstAndTheImageIsVoidedAtTheSync) {
  Guarded g;
  g.dir.put("KVT.MES", six('a', 'b', 'c', 'd') + std::string(128, 'e'));
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(g.files.openRecords("kvt.mes", index), 0);
  ASSERT_EQ(index->write(1, recordOf('z')), 0);
  EXPECT_EQ(g.dir.contents("KVT.MES"), six('z', 'b', 'c', 'd') + std::string(128, 'e'));
  const std::string side = g.dir.contents("KVT.DWB");
  ASSERT_EQ(side.size(), 640u);
  EXPECT_EQ(headerOf(side).substr(0, 14), "KVTDWB2 1 0 4 ");
  EXPECT_EQ(side.substr(126, 2), "\r\n");
  EXPECT_EQ(side.substr(128), six('z', 'b', 'c', 'd'));
  EXPECT_TRUE(SectorGuardFiles::holdsImage(g.dir, "KVT.DWB"));
  ASSERT_EQ(index->sync(), 0);
  EXPECT_TRUE(isVoid(g.dir, "KVT.DWB"));
  EXPECT_FALSE(SectorGuardFiles::holdsImage(g.dir, "KVT.DWB"));
  // The second sector's image holds the record the file has; the next
  // write to it goes to the other side file, the first still whole.
  ASSERT_EQ(index->write(5, recordOf('y')), 0);
  ASSERT_EQ(index->write(5, recordOf('x')), 0);
  EXPECT_EQ(headerOf(g.dir.contents("KVT.DW2")).substr(0, 14), "KVTDWB2 2 1 1 ");
  EXPECT_EQ(headerOf(g.dir.contents("KVT.DWB")).substr(0, 14), "KVTDWB2 3 1 1 ");
  EXPECT_EQ(g.dir.contents("KVT.DWB").substr(128, 128), std::string(128, 'x'));
  EXPECT_EQ(g.dir.contents("KVT.DWB").size(), 640u);  // overwritten in place
  EXPECT_TRUE(SectorGuardFiles::holdsImage(g.dir, "KVT.DW2"));
  // A write to another sector while one is unsynced syncs that one first.
  ASSERT_EQ(index->write(2, recordOf('w')), 0);
  EXPECT_TRUE(isVoid(g.dir, "KVT.DWB"));
  EXPECT_EQ(headerOf(g.dir.contents("KVT.DW2")).substr(0, 14), "KVTDWB2 4 0 4 ");
  index->close();
}

// Once made, nothing the guard does touches the directory: a directory
// change that was never synced is not made durable by the guard's writes.
TEST(SectorGuard, OnceMadeTheSideFilesCostNoDirectoryChange) {
  MemoryFiles disk;
  disk.put("KVT.MES", six('a', 'b', 'c', 'd'));
  {
    SectorGuardFiles files(disk, "KVT.MES", "KVT.DWB", "KVT.DW2");
    bool restored = false;
    ASSERT_EQ(files.recover(restored), 0);
    EXPECT_FALSE(restored);
  }
  EXPECT_TRUE(isVoid(disk, "KVT.DWB"));
  EXPECT_TRUE(isVoid(disk, "KVT.DW2"));
  disk.put("NEW", "x");
  PowerCutFiles cutting(disk);
  SectorGuardFiles files(cutting, "KVT.MES", "KVT.DWB", "KVT.DW2");
  ASSERT_EQ(files.renameUnsynced("NEW", "OLD"), 0);
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(files.openRecords("KVT.MES", index), 0);
  for (int n : {2, 3, 6, 2}) {
    ASSERT_EQ(index->write(n, recordOf('z')), 0);
    ASSERT_EQ(index->sync(), 0);
  }
  index->close();
  ASSERT_EQ(cutting.cut(), 0);
  EXPECT_FALSE(disk.exists("OLD"));
  EXPECT_TRUE(disk.exists("NEW"));
  EXPECT_EQ(disk.contents("KVT.MES").substr(128, 256), std::string(256, 'z'));
}

// The image holds only the records the file has: it never lengthens it.
TEST(SectorGuard, TheImageOfANewIndexIsItsFirstRecord) {
  Guarded g;
  g.dir.put("KVT.MES", "\r\n");
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(g.files.openRecords("KVT.MES", index), 0);
  ASSERT_EQ(index->write(1, recordOf('z')), 0);
  EXPECT_EQ(headerOf(g.dir.contents("KVT.DWB")).substr(0, 14), "KVTDWB2 1 0 1 ");
  bool restored = false;
  ASSERT_EQ(g.files.recover(restored), 0);
  EXPECT_TRUE(restored);
  EXPECT_EQ(g.dir.contents("KVT.MES"), std::string(128, 'z'));
}

// A cut tore the in-place write: the newest whole image puts the sector
// back; one that is not whole was cut before its write began, and the one
// before it still holds the sector as the write before left it.
TEST(SectorGuard, StartUpAppliesTheNewestWholeImage) {
  for (const bool newestWhole : {true, false}) {
    Guarded g;
    g.dir.put("KVT.MES", six('a', 'b', 'c', 'd'));
    {
      std::unique_ptr<RecordFile> index;
      ASSERT_EQ(g.files.openRecords("KVT.MES", index), 0);
      ASSERT_EQ(index->write(2, recordOf('z')), 0);
      ASSERT_EQ(index->write(3, recordOf('y')), 0);
    }
    if (!newestWhole) {
      std::string side = g.dir.contents("KVT.DW2");
      side[300] = static_cast<char>(side[300] ^ 1);  // the image torn
      g.dir.put("KVT.DW2", side);
    }
    const std::string garbled = std::string(300, '\x55') + std::string(212, 'q');
    g.dir.put("KVT.MES", garbled);
    bool restored = false;
    ASSERT_EQ(g.files.recover(restored), 0);
    EXPECT_TRUE(restored);
    EXPECT_EQ(g.dir.contents("KVT.MES"), newestWhole ? six('a', 'z', 'y', 'd') : six('a', 'z', 'c', 'd'));
    EXPECT_TRUE(isVoid(g.dir, "KVT.DWB"));
    EXPECT_TRUE(isVoid(g.dir, "KVT.DW2"));
    // Numbered on: the next image is newer than any seen.
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(g.files.openRecords("KVT.MES", index), 0);
    ASSERT_EQ(index->write(2, recordOf('x')), 0);
    EXPECT_EQ(headerOf(g.dir.contents(newestWhole ? "KVT.DWB" : "KVT.DW2")).substr(0, 14),
              "KVTDWB2 3 0 4 ");
  }
}

// An image of a sector the file does not reach is no image of this file's:
// applied, it would make the file as long as the number says.
TEST(SectorGuard, AnImagePastTheFileIsNotApplied) {
  Guarded g;
  g.dir.put("KVT.MES", six('a', 'b', 'c', 'd'));
  {
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(g.files.openRecords("KVT.MES", index), 0);
    ASSERT_EQ(index->write(40, recordOf('z')), 0);  // sector 9
  }
  const std::string side = g.dir.contents("KVT.DWB");
  g.dir.put("KVT.MES", six('a', 'b', 'c', 'd'));  // the lengthening never landed
  g.dir.put("KVT.DWB", side);
  bool restored = false;
  ASSERT_EQ(g.files.recover(restored), 0);
  EXPECT_FALSE(restored);
  EXPECT_EQ(g.dir.contents("KVT.MES"), six('a', 'b', 'c', 'd'));
  EXPECT_TRUE(isVoid(g.dir, "KVT.DWB"));
}

// The sector put back is on the disk before the images go: a cut during
// the recovery, however much of the directory's changes the disk kept,
// leaves the sector whole or an image to apply again.
TEST(SectorGuardPowerCut, ARecoveryCutShortIsDoneAgain) {
  for (int kept = 0; kept <= 3; ++kept) {
    for (int cut = 0;; ++cut) {
      MemoryFiles disk;
      disk.put("KVT.MES", six('a', 'b', 'c', 'd'));
      {
        SectorGuardFiles files(disk, "KVT.MES", "KVT.DWB", "KVT.DW2");
        std::unique_ptr<RecordFile> index;
        ASSERT_EQ(files.openRecords("KVT.MES", index), 0);
        ASSERT_EQ(index->write(2, recordOf('z')), 0);
        ASSERT_EQ(index->write(3, recordOf('y')), 0);
      }
      disk.put("KVT.MES", std::string(512, '\x55'));  // the sector torn
      PowerCutFiles cutting(disk, PowerCutFiles::NeverSynced::Empty, PowerCutFiles::Unsynced::DirectoryPrefix);
      cutting.keepUnsyncedEntries(kept);
      cutting.cutAfter(cut);
      SectorGuardFiles files(cutting, "KVT.MES", "KVT.DWB", "KVT.DW2");
      bool restored = false;
      files.recover(restored);
      const bool whole = cutting.refusedSteps() == 0;
      ASSERT_EQ(cutting.cut(), 0);
      SectorGuardFiles again(disk, "KVT.MES", "KVT.DWB", "KVT.DW2");
      ASSERT_EQ(again.recover(restored), 0);
      EXPECT_EQ(disk.contents("KVT.MES"), six('a', 'z', 'y', 'd')) << "kept " << kept << ", cut " << cut;
      if (whole) break;
    }
  }
}

// The guard hands a directory sync on (the pack's, after its unsynced
// renames): the renamed files are on the disk once it returns.
TEST(SectorGuardPowerCut, ADirectorySyncReachesTheDisk) {
  MemoryFiles disk;
  disk.put("KVT.MES", six('a', 'b', 'c', 'd'));
  disk.put("KVT.NEW", six('n', 'n', 'n', 'n'));
  PowerCutFiles cutting(disk);
  SectorGuardFiles files(cutting, "KVT.MES", "KVT.DWB", "KVT.DW2");
  ASSERT_EQ(files.renameUnsynced("KVT.NEW", "KVT.MES"), 0);
  ASSERT_EQ(files.syncDirectory(), 0);
  ASSERT_EQ(cutting.cut(), 0);
  EXPECT_EQ(disk.contents("KVT.MES"), six('n', 'n', 'n', 'n'));
  EXPECT_FALSE(disk.exists("KVT.NEW"));
}

// A full disk has no page for an image: the record is written all the
// same, unprotected, as the file has room for its own writes.
TEST(SectorGuard, OnAFullDiskTheRecordIsWrittenWithoutItsImage) {
  MemoryFiles dir;
  dir.put("KVT.MES", six('a', 'b', 'c', 'd'));
  FaultyFiles full(dir);
  full.failCreate("KVT.DWB", kErrDiskFull);
  full.failCreate("KVT.DW2", kErrDiskFull);
  SectorGuardFiles files(full, "KVT.MES", "KVT.DWB", "KVT.DW2");
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(files.openRecords("KVT.MES", index), 0);
  EXPECT_EQ(index->write(2, recordOf('z')), 0);
  EXPECT_EQ(index->sync(), 0);
  EXPECT_EQ(dir.contents("KVT.MES"), six('a', 'z', 'c', 'd'));
  // Any other failure of the image is the write's.
  full.heal();
  full.failCreate("KVT.DWB", kErrPermissionDenied);
  EXPECT_EQ(index->write(3, recordOf('y')), kErrPermissionDenied);
}

// Neither image whole: nothing is applied, both go.
TEST(SectorGuard, ATornImageAloneIsDropped) {
  Guarded g;
  g.dir.put("KVT.MES", six('a', 'b', 'c', 'd'));
  g.dir.put("KVT.DWB", "KVTDWB 1 0 4 0123456789abcdef\r\n" + std::string(100, 'z'));
  bool restored = false;
  ASSERT_EQ(g.files.recover(restored), 0);
  EXPECT_FALSE(restored);
  EXPECT_EQ(g.dir.contents("KVT.MES"), six('a', 'b', 'c', 'd'));
  EXPECT_TRUE(isVoid(g.dir, "KVT.DWB"));
}

uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return h;
}

// A side image of the earlier form (a new file of exactly the header line
// and the image) left by a cut is applied the same; the side file is then
// made whole size and void.
TEST(SectorGuard, AnImageOfTheEarlierFormIsApplied) {
  for (const bool whole : {true, false}) {
    Guarded g;
    g.dir.put("KVT.MES", std::string(512, '\x55'));
    const std::string image = six('a', 'z', 'c', 'd');
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(image) + (whole ? 0 : 1)));
    g.dir.put("KVT.DWB", std::string("KVTDWB 7 0 4 ") + hash + "\r\n" + image);
    bool restored = false;
    ASSERT_EQ(g.files.recover(restored), 0);
    EXPECT_EQ(restored, whole);
    EXPECT_EQ(g.dir.contents("KVT.MES"), whole ? image : std::string(512, '\x55'));
    EXPECT_TRUE(isVoid(g.dir, "KVT.DWB"));
    EXPECT_TRUE(isVoid(g.dir, "KVT.DW2"));
  }
}

// Only a whole header over its own image is an image: a header voided
// over one, or one whose fields were changed, holds nothing to apply.
TEST(SectorGuard, AVoidOrAlteredHeaderIsNoImage) {
  Guarded g;
  g.dir.put("KVT.MES", six('a', 'b', 'c', 'd'));
  {
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(g.files.openRecords("KVT.MES", index), 0);
    ASSERT_EQ(index->write(2, recordOf('z')), 0);
  }
  const std::string side = g.dir.contents("KVT.DWB");
  ASSERT_TRUE(SectorGuardFiles::holdsImage(g.dir, "KVT.DWB"));
  std::string otherSector = side;
  otherSector[10] = '1';  // "KVTDWB2 1 1 4": the sector changed, the hash not
  g.dir.put("KVT.DWB", otherSector);
  EXPECT_FALSE(SectorGuardFiles::holdsImage(g.dir, "KVT.DWB"));
  std::string voided = side;
  voided.replace(0, 128, std::string("KVTDWB2 void") + std::string(114, ' ') + "\r\n");
  g.dir.put("KVT.DWB", voided);
  EXPECT_FALSE(SectorGuardFiles::holdsImage(g.dir, "KVT.DWB"));
  g.dir.put("KVT.MES", std::string(512, '\x55'));
  bool restored = false;
  ASSERT_EQ(g.files.recover(restored), 0);
  EXPECT_FALSE(restored);
}

// A file renamed onto the guarded one (the pack's new index) voids the old
// file's images first: none may land on the new file.
TEST(SectorGuard, ARenameOntoTheGuardedFileVoidsItsImages) {
  Guarded g;
  g.dir.put("KVT.MES", six('a', 'b', 'c', 'd'));
  g.dir.put("KVT.NEW", six('n', 'n', 'n', 'n'));
  {
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(g.files.openRecords("KVT.MES", index), 0);
    ASSERT_EQ(index->write(2, recordOf('z')), 0);
    ASSERT_EQ(index->write(3, recordOf('y')), 0);
  }
  ASSERT_TRUE(SectorGuardFiles::holdsImage(g.dir, "KVT.DWB"));
  ASSERT_TRUE(SectorGuardFiles::holdsImage(g.dir, "KVT.DW2"));
  ASSERT_EQ(g.files.renameUnsynced("KVT.NEW", "KVT.MES"), 0);
  EXPECT_FALSE(SectorGuardFiles::holdsImage(g.dir, "KVT.DWB"));
  EXPECT_FALSE(SectorGuardFiles::holdsImage(g.dir, "KVT.DW2"));
  bool restored = false;
  ASSERT_EQ(g.files.recover(restored), 0);
  EXPECT_FALSE(restored);
  EXPECT_EQ(g.dir.contents("KVT.MES"), six('n', 'n', 'n', 'n'));
}

}  // namespace
}  // namespace kvt
