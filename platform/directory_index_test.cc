/*
 * Runs the index, and the DiskFiles seam over it, on real temporary directories and checks both
 * the names found and how often the directory was read. A scan count of 1 shows that notices, not
 * new readings, brought the changes in. The tests need inotify and a file system that tells upper
 * from lower case.
 */
#include "platform/directory_index.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/temp_dir.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;

TEST(DirectoryIndex, ReadsTheDirectoryOnceForAnyNumberOfLookups) {
  TempDir dir;
  for (int n = 2; n < 200; ++n) dir.write("MSG" + std::to_string(n) + ".DAT", "x");
  dir.write("kvt.hlp", "aiuto");
  DirectoryIndex index(dir.path());
  EXPECT_EQ(index.find("KVT.CNF"), std::nullopt);
  // The first find sets up the watch, so this can only hold after it.
  ASSERT_TRUE(index.watching());
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(index.find("KVT.HLP"), "kvt.hlp");
    EXPECT_EQ(index.find("msg150.dat"), "MSG150.DAT");
    // A new message's name is looked up before it exists: a miss is no
    // reason to read the directory again.
    for (int n = 200; n < 300; ++n) EXPECT_EQ(index.find("MSG" + std::to_string(n) + ".DAT"), std::nullopt);
  }
  // Three rounds make 6 hits and 300 misses; the one reading is that of the first find.
  EXPECT_EQ(index.scans(), 1);
}

TEST(DirectoryIndex, ChangesBehindTheProgramsBackAreSeenAtTheNextLookup) {
  TempDir dir;
  DirectoryIndex index(dir.path());
  EXPECT_EQ(index.find("KVT.HLP"), std::nullopt);
  dir.write("kvt.hlp", "aiuto");
  EXPECT_EQ(index.find("KVT.HLP"), "kvt.hlp");
  // Only the case changes: both names share the key KVT.HLP, so the old spelling must go and the
  // new one come in.
  fs::rename(dir.path() + "/kvt.hlp", dir.path() + "/Kvt.Hlp");
  EXPECT_EQ(index.find("KVT.HLP"), "Kvt.Hlp");
  fs::remove(dir.path() + "/Kvt.Hlp");
  EXPECT_EQ(index.find("kvt.hlp"), std::nullopt);
  // Created and removed between two lookups: gone.
  dir.write("mfiw2b", "1");
  // Both notices wait until the next find, which applies them in order: added, then dropped.
  fs::remove(dir.path() + "/mfiw2b");
  EXPECT_EQ(index.find("MFIW2B"), std::nullopt);
  EXPECT_EQ(index.scans(), 1);
}

TEST(DirectoryIndex, TheNameAsWrittenWinsOverOneInOtherCase) {
  TempDir dir;
  dir.write("kvt.log", "a");
  dir.write("KVT.LOG", "b");
  DirectoryIndex index(dir.path());
  EXPECT_EQ(index.find("KVT.LOG"), "KVT.LOG");
  EXPECT_EQ(index.find("kvt.log"), "kvt.log");
  fs::remove(dir.path() + "/KVT.LOG");
  EXPECT_EQ(index.find("KVT.LOG"), "kvt.log");
}

TEST(DirectoryIndex, ADirectoryThatGoesAwayStillAnswersByReading) {
  TempDir dir;
  const std::string sub = dir.path() + "/base";
  fs::create_directory(sub);
  DirectoryIndex index(sub);
  EXPECT_EQ(index.find("X"), std::nullopt);
  fs::remove(sub);
  EXPECT_EQ(index.find("X"), std::nullopt);
  EXPECT_FALSE(index.watching());
  // The new directory has the old path but not the old watch, so x is found by reading.
  fs::create_directory(sub);
  std::ofstream(sub + "/x") << "1";
  EXPECT_EQ(index.find("X"), "x");
}

// The files seam keeps its own changes in the index without reading the
// directory again.
TEST(DirectoryIndex, CreateRenameAndRemoveThroughTheSeamNeedNoNewReading) {
  TempDir dir;
  DiskFiles files(dir.path());
  for (int n = 2; n < 50; ++n) {
    const std::string name = "MSG" + std::to_string(n) + ".DAT";
    ASSERT_FALSE(files.exists(name));
    std::unique_ptr<FileWriter> w;
    ASSERT_EQ(files.openWrite(name, Files::Mode::Create, w), kOk);
    ASSERT_EQ(w->writeLine("testo"), kOk);
    ASSERT_EQ(w->close(), kOk);
    ASSERT_TRUE(files.exists("msg" + std::to_string(n) + ".dat"));
  }
  ASSERT_EQ(files.rename("msg7.dat", "MSG7.OLD"), kOk);
  EXPECT_FALSE(files.exists("MSG7.DAT"));
  EXPECT_TRUE(files.exists("msg7.old"));
  ASSERT_EQ(files.remove("Msg7.Old"), kOk);
  EXPECT_FALSE(files.exists("MSG7.OLD"));
  EXPECT_FALSE(dir.exists("MSG7.OLD"));
  // The reading at the first exists has to serve 48 files created, one renamed and one removed.
  EXPECT_EQ(files.index().scans(), 1);
}

}  // namespace
}  // namespace kvt
