#include "platform/sector_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory_files.h"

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
  SectorGuardFiles files{dir, "KVT.MES", "KVT.DWB"};
};

// In place, as without the guard; the side image only while unsynced.
TEST(SectorGuard, AWriteInTheFirstSectorIsImagedFirstAndTheImageGoesAtTheSync) {
  Guarded g;
  g.dir.put("KVT.MES", six('a', 'b', 'c', 'd') + std::string(128, 'e'));
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(g.files.openRecords("kvt.mes", index), 0);
  ASSERT_EQ(index->write(1, recordOf('z')), 0);
  EXPECT_EQ(g.dir.contents("KVT.MES"), six('z', 'b', 'c', 'd') + std::string(128, 'e'));
  const std::string side = g.dir.contents("KVT.DWB");
  ASSERT_EQ(side.size(), 27u + 512u);
  EXPECT_EQ(side.substr(0, 9), "KVTDWB 4 ");
  EXPECT_EQ(side.substr(27), six('z', 'b', 'c', 'd'));
  ASSERT_EQ(index->sync(), 0);
  EXPECT_FALSE(g.dir.exists("KVT.DWB"));
  // Past the sector: no image.
  ASSERT_EQ(index->write(5, recordOf('y')), 0);
  EXPECT_FALSE(g.dir.exists("KVT.DWB"));
  index->close();
}

// The image holds only the records the file has: it never lengthens it.
TEST(SectorGuard, TheImageOfANewIndexIsItsFirstRecord) {
  Guarded g;
  g.dir.put("KVT.MES", "\r\n");
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(g.files.openRecords("KVT.MES", index), 0);
  ASSERT_EQ(index->write(1, recordOf('z')), 0);
  EXPECT_EQ(g.dir.contents("KVT.DWB").substr(0, 9), "KVTDWB 1 ");
  bool restored = false;
  ASSERT_EQ(g.files.recover(restored), 0);
  EXPECT_TRUE(restored);
  EXPECT_EQ(g.dir.contents("KVT.MES"), std::string(128, 'z'));
}

// A cut tore the in-place write: the whole image puts the sector back; an
// image that is not whole was cut before the write began and is dropped.
TEST(SectorGuard, StartUpAppliesAWholeImageAndDropsATornOne) {
  for (const bool whole : {true, false}) {
    Guarded g;
    g.dir.put("KVT.MES", six('a', 'b', 'c', 'd'));
    {
      std::unique_ptr<RecordFile> index;
      ASSERT_EQ(g.files.openRecords("KVT.MES", index), 0);
      ASSERT_EQ(index->write(2, recordOf('z')), 0);
    }
    std::string side = g.dir.contents("KVT.DWB");
    if (!whole) side.resize(side.size() - 100);
    g.dir.put("KVT.DWB", side);
    const std::string garbled = std::string(300, '\x55') + std::string(212, 'q');
    g.dir.put("KVT.MES", garbled);
    bool restored = false;
    ASSERT_EQ(g.files.recover(restored), 0);
    EXPECT_EQ(restored, whole);
    EXPECT_EQ(g.dir.contents("KVT.MES"), whole ? six('a', 'z', 'c', 'd') : garbled);
    EXPECT_FALSE(g.dir.exists("KVT.DWB"));
  }
}

}  // namespace
}  // namespace kvt
