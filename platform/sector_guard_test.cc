#include "platform/sector_guard.h"

#include <gtest/gtest.h>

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

struct Guarded {
  MemoryFiles dir;
  SectorGuardFiles files{dir, "KVT.MES", "KVT.DWB", "KVT.DW2"};
};

// In place, as without the guard; the side image only while unsynced.
TEST(SectorGuard, AWriteIsImagedFirstAndTheImageGoesAtTheSync) {
  Guarded g;
  g.dir.put("KVT.MES", six('a', 'b', 'c', 'd') + std::string(128, 'e'));
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(g.files.openRecords("kvt.mes", index), 0);
  ASSERT_EQ(index->write(1, recordOf('z')), 0);
  EXPECT_EQ(g.dir.contents("KVT.MES"), six('z', 'b', 'c', 'd') + std::string(128, 'e'));
  const std::string side = g.dir.contents("KVT.DWB");
  ASSERT_EQ(side.size(), 31u + 512u);
  EXPECT_EQ(side.substr(0, 13), "KVTDWB 1 0 4 ");
  EXPECT_EQ(side.substr(31), six('z', 'b', 'c', 'd'));
  ASSERT_EQ(index->sync(), 0);
  EXPECT_FALSE(g.dir.exists("KVT.DWB"));
  // The second sector's image holds the record the file has; the next
  // write to it goes to the other side file, the first still whole.
  ASSERT_EQ(index->write(5, recordOf('y')), 0);
  ASSERT_EQ(index->write(5, recordOf('x')), 0);
  EXPECT_EQ(g.dir.contents("KVT.DW2").substr(0, 13), "KVTDWB 2 1 1 ");
  EXPECT_EQ(g.dir.contents("KVT.DWB").substr(0, 13), "KVTDWB 3 1 1 ");
  EXPECT_EQ(g.dir.contents("KVT.DWB").substr(31), std::string(128, 'x'));
  // A write to another sector while one is unsynced syncs that one first.
  ASSERT_EQ(index->write(2, recordOf('w')), 0);
  EXPECT_FALSE(g.dir.exists("KVT.DWB"));
  EXPECT_EQ(g.dir.contents("KVT.DW2").substr(0, 13), "KVTDWB 4 0 4 ");
  index->close();
}

// The image holds only the records the file has: it never lengthens it.
TEST(SectorGuard, TheImageOfANewIndexIsItsFirstRecord) {
  Guarded g;
  g.dir.put("KVT.MES", "\r\n");
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(g.files.openRecords("KVT.MES", index), 0);
  ASSERT_EQ(index->write(1, recordOf('z')), 0);
  EXPECT_EQ(g.dir.contents("KVT.DWB").substr(0, 13), "KVTDWB 1 0 1 ");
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
      side.resize(side.size() - 100);
      g.dir.put("KVT.DW2", side);
    }
    const std::string garbled = std::string(300, '\x55') + std::string(212, 'q');
    g.dir.put("KVT.MES", garbled);
    bool restored = false;
    ASSERT_EQ(g.files.recover(restored), 0);
    EXPECT_TRUE(restored);
    EXPECT_EQ(g.dir.contents("KVT.MES"), newestWhole ? six('a', 'z', 'y', 'd') : six('a', 'z', 'c', 'd'));
    EXPECT_FALSE(g.dir.exists("KVT.DWB"));
    EXPECT_FALSE(g.dir.exists("KVT.DW2"));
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
  EXPECT_FALSE(g.dir.exists("KVT.DWB"));
}

// The sector put back is on the disk before the images go: a cut during
// the recovery, however much of the directory's changes the disk kept,
// leaves the sector whole or an image to apply again.
TEST(SectorGuard, ARecoveryCutByThePowerIsDoneAgain) {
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
  EXPECT_FALSE(g.dir.exists("KVT.DWB"));
}

}  // namespace
}  // namespace kvt
