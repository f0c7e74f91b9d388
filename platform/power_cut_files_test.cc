/*
 * Drives a PowerCutFiles through short sequences of file steps, cuts the power, and compares what
 * the inner files then hold with what a disk would have kept. Each test puts the starting files on
 * the inner MemoryFiles, or a real temporary directory, makes its changes through the decorator,
 * calls cut(), and then reads the inner files directly. Changes must go through the decorator,
 * which tracks what was synced; the result must be read beneath it, after the cut. A table covers
 * the default model, and separate tests cover the other outcomes for unsynced data, the counting
 * of steps and the real directory.
 */
#include "platform/power_cut_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "platform/errors.h"
#include "platform/memory_files.h"
#include "platform/temp_dir.h"

namespace kvt {
namespace {

using Survivors = std::map<std::string, std::string>;  // name -> bytes
using NeverSynced = PowerCutFiles::NeverSynced;

// Opens, writes once, optionally syncs, and closes, so each call is one write through a fresh
// writer. A close is no sync: with sync false the bytes stay unsynced. A failed ASSERT returns
// from this helper only; the calling test records the failure but runs on.
void writeFile(Files& f, const char* name, Files::Mode mode, const std::string& bytes, bool sync) {
  std::unique_ptr<FileWriter> w;
  ASSERT_EQ(f.openWrite(name, mode, w), kOk);
  ASSERT_EQ(w->write(bytes), kOk);
  if (sync) {
    ASSERT_EQ(w->sync(), kOk);
  }
  ASSERT_EQ(w->close(), kOk);
}

// Fills one 128-byte record with a single character and writes it at its number, counted from 1:
// record n starts at byte (n - 1) * 128. Syncing here covers the data only, so a caller that wants
// a new record file to survive must also call syncDirectory().
void writeRecord(Files& f, const char* name, int number, char fill, bool sync) {
  std::unique_ptr<RecordFile> r;
  ASSERT_EQ(f.openRecords(name, r), kOk);
  RecordFile::Record rec;
  rec.fill(static_cast<uint8_t>(fill));
  ASSERT_EQ(r->write(number, rec), kOk);
  if (sync) {
    ASSERT_EQ(r->sync(), kOk);
  }
  ASSERT_EQ(r->close(), kOk);
}

// What survives a power cut after each kind of step, from a directory that
// holds OLD ("vecchio", on the disk before the run) and nothing else.
TEST(PowerCut, WhatSurvivesAfterEachKindOfStep) {
  const std::string old = "vecchio\r\n";
  // Writing record 2 of a new file leaves record 1 as a gap of zeros: 128 zero bytes, then 128 of
  // 'r'.
  const std::string rec2 = std::string(128, '\0') + std::string(128, 'r');
  struct Case {
    const char* what;
    std::function<void(Files&)> steps;
    Survivors empty;   // a never-synced file whose entry survived is empty
    Survivors absent;  // ... or absent; null: the same as `empty`
    // A flag is needed because an empty map is itself a valid expectation: where a never-synced
    // file took over the name OLD, Absent leaves no file at all. Unless it is set, `absent` is not
    // read.
    bool absentDiffers = false;
  };
  const Case cases[] = {
      {"nothing", [](Files&) {}, {{"OLD", old}}, {}},
      {"create, write, no sync: the entry never reached the disk",
       [](Files& f) { writeFile(f, "NEW", Files::Mode::Create, "nuovo", false); }, {{"OLD", old}}, {}},
      {"create, write, sync: its first sync synced the directory too",
       [](Files& f) { writeFile(f, "NEW", Files::Mode::Create, "nuovo", true); }, {{"OLD", old}, {"NEW", "nuovo"}}, {}},
      {"a write after the sync is lost",
       [](Files& f) {
         std::unique_ptr<FileWriter> w;
         // The sync between the two writes is the boundary: it makes "uno" and the new directory
         // entry durable, while "due" comes after it and is dropped.
         ASSERT_EQ(f.openWrite("NEW", Files::Mode::Create, w), kOk);
         ASSERT_EQ(w->write("uno"), kOk);
         ASSERT_EQ(w->sync(), kOk);
         ASSERT_EQ(w->write("due"), kOk);
       },
       {{"OLD", old}, {"NEW", "uno"}}, {}},
      {"create, write, directory synced, data not: empty or absent",
       [](Files& f) {
         // The directory sync makes the entry durable without the data, the one state in which
         // Empty and Absent differ for a new file.
         writeFile(f, "NEW", Files::Mode::Create, "nuovo", false);
         ASSERT_EQ(f.syncDirectory(), kOk);
       },
       {{"OLD", old}, {"NEW", ""}}, {{"OLD", old}}, true},
      {"append to an old file, no sync",
       [](Files& f) { writeFile(f, "OLD", Files::Mode::Append, "altro", false); }, {{"OLD", old}}, {}},
      {"append to an old file, synced",
       [](Files& f) { writeFile(f, "OLD", Files::Mode::Append, "altro", true); }, {{"OLD", old + "altro"}}, {}},
      {"an old file truncated and rewritten, no sync",
       [](Files& f) { writeFile(f, "OLD", Files::Mode::Create, "nuovo", false); }, {{"OLD", old}}, {}},
      {"a log line appended in one call is not synced",
       [](Files& f) { ASSERT_EQ(f.append("OLD", "riga\r\n"), kOk); }, {{"OLD", old}}, {}},
      {"a new log made by append() never reached the directory",
       [](Files& f) { ASSERT_EQ(f.append("LOG", "riga\r\n"), kOk); }, {{"OLD", old}}, {}},
      {"remove without a directory sync", [](Files& f) { ASSERT_EQ(f.remove("OLD"), kOk); }, {{"OLD", old}}, {}},
      {"remove, directory synced",
       [](Files& f) {
         ASSERT_EQ(f.remove("OLD"), kOk);
         ASSERT_EQ(f.syncDirectory(), kOk);
       },
       {}, {}},
      {"renameUnsynced without a directory sync",
       [](Files& f) { ASSERT_EQ(f.renameUnsynced("OLD", "NEW"), kOk); }, {{"OLD", old}}, {}},
      {"renameUnsynced, directory synced",
       [](Files& f) {
         ASSERT_EQ(f.renameUnsynced("OLD", "NEW"), kOk);
         ASSERT_EQ(f.syncDirectory(), kOk);
       },
       {{"NEW", old}}, {}},
      {"rename syncs the directory", [](Files& f) { ASSERT_EQ(f.rename("OLD", "NEW"), kOk); }, {{"NEW", old}}, {}},
      {"a synced new file renamed over an old one without a directory sync",
       [](Files& f) {
         // TMP's first sync also makes its entry durable, so undoing the later rename brings back
         // both names, OLD with its former bytes.
         writeFile(f, "TMP", Files::Mode::Create, "nuovo", true);
         ASSERT_EQ(f.renameUnsynced("TMP", "OLD"), kOk);
       },
       {{"OLD", old}, {"TMP", "nuovo"}}, {}},
      {"a synced new file renamed over an old one",
       [](Files& f) {
         writeFile(f, "TMP", Files::Mode::Create, "nuovo", true);
         ASSERT_EQ(f.rename("TMP", "OLD"), kOk);
       },
       {{"OLD", "nuovo"}}, {}},
      {"an unsynced new file renamed over an old one: empty or absent",
       [](Files& f) {
         // rename() syncs the directory but not the data of TMP. The name OLD now durably means
         // the new file, so the former bytes are gone in both modes, and the new ones never
         // arrived.
         writeFile(f, "TMP", Files::Mode::Create, "nuovo", false);
         ASSERT_EQ(f.rename("TMP", "OLD"), kOk);
       },
       {{"OLD", ""}}, {}, true},
      {"a record file created and synced: its sync leaves the directory",
       [](Files& f) { writeRecord(f, "IDX", 2, 'r', true); }, {{"OLD", old}}, {}},
      {"a record file created, synced, directory synced",
       [](Files& f) {
         // Without the directory sync that follows, the synced record would be lost with its
         // entry, as in the case before.
         writeRecord(f, "IDX", 2, 'r', true);
         ASSERT_EQ(f.syncDirectory(), kOk);
       },
       {{"OLD", old}, {"IDX", rec2}}, {}},
      {"a record written over an old file, no sync",
       [](Files& f) { writeRecord(f, "OLD", 1, 'x', false); }, {{"OLD", old}}, {}},
      {"a writer that outlives its name: synced after the rename",
       [](Files& f) {
         // Synced content belongs to the open file, not to the name it was opened under: the sync
         // after the rename must show up under NEW.
         std::unique_ptr<FileWriter> w;
         ASSERT_EQ(f.openWrite("OLD", Files::Mode::Append, w), kOk);
         ASSERT_EQ(f.rename("OLD", "NEW"), kOk);
         ASSERT_EQ(w->write("altro"), kOk);
         ASSERT_EQ(w->sync(), kOk);
       },
       {{"NEW", old + "altro"}}, {}},
  };
  for (const Case& c : cases) {
    for (const NeverSynced mode : {NeverSynced::Empty, NeverSynced::Absent}) {
      MemoryFiles disk;
      // Stored before the decorator first touches it, so it counts as synced. Disk and decorator
      // are new for each case and mode, so no state carries over.
      disk.put("OLD", old);
      PowerCutFiles cutting(disk, mode);
      c.steps(cutting);
      ASSERT_EQ(cutting.cut(), kOk) << c.what;
      Survivors now;
      // Collecting every name makes the comparison catch a file that should have vanished as well
      // as wrong bytes.
      for (const std::string& n : disk.names()) now[n] = disk.contents(n);
      const Survivors& want = mode == NeverSynced::Absent && c.absentDiffers ? c.absent : c.empty;
      EXPECT_EQ(now, want) << c.what << (mode == NeverSynced::Absent ? " (never synced: absent)" : " (never synced: empty)");
    }
  }
}

// The unsynced bytes past a file's synced content survive in whole sectors.
TEST(PowerCut, TheLastUnsyncedWriteIsTornAtASectorBoundary) {
  MemoryFiles disk;
  disk.put("LOG", std::string(100, 'a'));
  PowerCutFiles cutting(disk, NeverSynced::Empty, PowerCutFiles::Unsynced::TornTail);
  writeFile(cutting, "LOG", Files::Mode::Append, std::string(1000, 'b'), false);
  writeFile(cutting, "SHORT", Files::Mode::Create, std::string(20, 'c'), true);
  writeFile(cutting, "SHORT", Files::Mode::Append, std::string(300, 'd'), false);
  ASSERT_EQ(cutting.cut(), kOk);
  // Sectors are counted from the start of the file, not from the append: 100 + 1000 bytes make
  // 1100, of which two whole sectors, 1024 bytes, survive. That keeps 924 of the 1000 appended.
  EXPECT_EQ(disk.contents("LOG"), std::string(100, 'a') + std::string(1024 - 100, 'b'));
  // 20 + 300 bytes is 320, short of the first 512-byte boundary, so the whole append goes and the
  // 20 synced bytes stay.
  EXPECT_EQ(disk.contents("SHORT"), std::string(20, 'c'));  // no whole sector past the synced part
}

// The disk may write a file's pages back in any order: the last write since
// the sync lands, the earlier ones do not.
TEST(PowerCut, TheLastUnsyncedWriteAloneMayLand) {
  MemoryFiles disk;
  PowerCutFiles cutting(disk, NeverSynced::Empty, PowerCutFiles::Unsynced::LastWriteLands);
  writeRecord(cutting, "IDX", 1, 'a', true);
  // Needed because a record file's sync leaves the directory alone; otherwise IDX would not
  // survive at all. LOG needs no such call, since its writer's first sync covers its entry.
  ASSERT_EQ(cutting.syncDirectory(), kOk);
  writeRecord(cutting, "IDX", 3, 'm', false);  // lost
  writeRecord(cutting, "IDX", 1, 'c', false);  // lands
  writeFile(cutting, "LOG", Files::Mode::Create, "uno", true);
  writeFile(cutting, "LOG", Files::Mode::Append, "due", false);
  writeFile(cutting, "LOG", Files::Mode::Append, "tre", false);
  ASSERT_EQ(cutting.cut(), kOk);
  // The lost record 3 would have stretched the file to 384 bytes; the length stays at 128.
  EXPECT_EQ(disk.contents("IDX"), std::string(128, 'c'));
  // "tre" lands at its own offset, 6, so the lost "due" at bytes 3 to 5 reads as zeros and the
  // file is 9 bytes long.
  EXPECT_EQ(disk.contents("LOG"), std::string("uno") + std::string(3, '\0') + "tre");
}

// A device without power-safe overwrite: the sectors the last unsynced
// write touched are garbage, its neighbours in them included.
TEST(PowerCut, TheSectorsOfTheLastUnsyncedWriteAreGarbage) {
  MemoryFiles disk;
  PowerCutFiles cutting(disk, NeverSynced::Empty, PowerCutFiles::Unsynced::GarbageSector);
  // Records 1 to 5 are filled with 'b' to 'f'. At 128 bytes each, the first four fill sector 0 and
  // record 5 starts the next one at byte 512.
  for (int n = 1; n <= 5; ++n) writeRecord(cutting, "IDX", n, static_cast<char>('a' + n), true);
  ASSERT_EQ(cutting.syncDirectory(), kOk);
  writeRecord(cutting, "IDX", 1, 'z', false);
  ASSERT_EQ(cutting.cut(), kOk);
  const std::string after = disk.contents("IDX");
  // Stops the test on a wrong size, as substr() throws when its start lies past the end.
  ASSERT_EQ(after.size(), 5u * 128);
  for (int n = 1; n <= 4; ++n) {
    // Only record 1 was rewritten, yet records 2 to 4 share its sector and must be damaged too.
    // The check asks that the synced bytes are gone, not for a particular garbage.
    EXPECT_NE(after.substr(static_cast<size_t>(n - 1) * 128, 128), std::string(128, static_cast<char>('a' + n))) << n;
  }
  EXPECT_EQ(after.substr(512), std::string(128, 'f'));  // the next sector is whole
  // An append: garbage where its bytes were, the synced bytes whole.
  MemoryFiles disk2;
  PowerCutFiles cutting2(disk2, NeverSynced::Empty, PowerCutFiles::Unsynced::GarbageSector);
  writeFile(cutting2, "LOG", Files::Mode::Create, std::string(100, 'a'), true);
  writeFile(cutting2, "LOG", Files::Mode::Append, std::string(10, 'b'), false);
  ASSERT_EQ(cutting2.cut(), kOk);
  const std::string log = disk2.contents("LOG");
  // The append keeps its length, 100 + 10 bytes; only the content of the last 10 is garbage.
  ASSERT_EQ(log.size(), 110u);
  EXPECT_EQ(log.substr(0, 100), std::string(100, 'a'));
  EXPECT_NE(log.substr(100, 10), std::string(10, 'b'));
}

// A truncation reaches the disk before the data written after it.
TEST(PowerCut, ATruncateLandsBeforeTheDataAfterIt) {
  MemoryFiles disk;
  disk.put("LIST", "uno\r\ndue\r\n");
  PowerCutFiles cutting(disk, NeverSynced::Empty, PowerCutFiles::Unsynced::TruncateLands);
  writeFile(cutting, "LIST", Files::Mode::Create, "tre\r\n", false);
  ASSERT_EQ(cutting.cut(), kOk);
  // Tells an emptied file from a missing one: LIST had a durable entry before the run, so
  // truncating it must not remove the name.
  EXPECT_TRUE(disk.exists("LIST"));
  EXPECT_EQ(disk.contents("LIST"), "");
}

// The directory keeps its unsynced entries in order, all but the last.
TEST(PowerCut, TheDirectoryKeepsAPrefixOfItsUnsyncedEntries) {
  MemoryFiles disk;
  disk.put("A", "a");
  PowerCutFiles cutting(disk, NeverSynced::Empty, PowerCutFiles::Unsynced::DirectoryPrefix);
  writeFile(cutting, "B", Files::Mode::Create, "b", false);  // kept, empty (never synced)
  ASSERT_EQ(cutting.renameUnsynced("A", "C"), kOk);          // kept
  ASSERT_EQ(cutting.remove("B"), kOk);                       // lost
  ASSERT_EQ(cutting.cut(), kOk);
  // Three entries are pending: create B, rename A to C, remove B. Dropping the last leaves B in
  // place and A already moved to C.
  EXPECT_EQ(disk.names(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(disk.contents("C"), "a");
}

// Opening a record file that is not there makes it: a counted step.
TEST(PowerCut, MakingARecordFileIsAStep) {
  MemoryFiles disk;
  disk.put("OLD", "x");
  PowerCutFiles cutting(disk);
  std::unique_ptr<RecordFile> r;
  ASSERT_EQ(cutting.openRecords("OLD", r), kOk);
  EXPECT_EQ(cutting.changingSteps(), 0);
  ASSERT_EQ(cutting.openRecords("NEW", r), kOk);
  EXPECT_EQ(cutting.changingSteps(), 1);
  // The limit counts from this call, not from the first step: with one step already made, 0 means
  // the very next one is refused.
  cutting.cutAfter(0);
  EXPECT_EQ(cutting.openRecords("OTHER", r), kErrDeviceIo);
}

// The cut ends the process: steps after it fail and change nothing; the
// count of steps is what a test cuts at.
TEST(PowerCut, StepsAfterTheCutFailAndChangeNothing) {
  MemoryFiles disk;
  PowerCutFiles cutting(disk);
  cutting.cutAfter(3);
  std::unique_ptr<FileWriter> w;
  ASSERT_EQ(cutting.openWrite("A", Files::Mode::Create, w), kOk);  // 1
  ASSERT_EQ(w->write("uno"), kOk);                                  // 2
  ASSERT_EQ(w->sync(), kOk);                                        // 3
  EXPECT_EQ(w->write("due"), kErrDeviceIo);
  EXPECT_EQ(cutting.remove("A"), kErrDeviceIo);
  EXPECT_EQ(cutting.syncDirectory(), kErrDeviceIo);
  EXPECT_EQ(cutting.append("B", "x"), kErrDeviceIo);
  // Refused steps do not raise the count, so it still shows the three that reached the files.
  EXPECT_EQ(cutting.changingSteps(), 3);
  // Reaching the limit only refuses further steps; cut() is still needed to bring the disk to its
  // surviving state.
  ASSERT_EQ(cutting.cut(), kOk);
  EXPECT_EQ(disk.names(), std::vector<std::string>{"A"});
  EXPECT_EQ(disk.contents("A"), "uno");
}

// The same model over the real directory: names matched without regard to
// case, a file there before the run kept as it was.
TEST(PowerCut, OverTheRealDirectory) {
  TempDir dir;
  dir.write("kvt.mes", "vecchio");
  DiskFiles disk(dir.path());
  PowerCutFiles cutting(disk);
  writeFile(cutting, "KVT.MES", Files::Mode::Append, "perso", false);
  // This first sync also syncs the directory, so the order matters: had MSG3.DAT been created
  // before it, its entry would have survived with an empty file.
  writeFile(cutting, "MSG2.DAT", Files::Mode::Create, "testo", true);
  writeFile(cutting, "MSG3.DAT", Files::Mode::Create, "perso", false);
  ASSERT_EQ(cutting.cut(), kOk);
  EXPECT_EQ(dir.read("KVT.MES"), "vecchio");
  EXPECT_EQ(dir.read("MSG2.DAT"), "testo");
  EXPECT_FALSE(dir.exists("MSG3.DAT"));
}

}  // namespace
}  // namespace kvt
