/*
 * Checks that FaultyFiles returns the chosen error numbers and that refused changes leave nothing
 * on the disk. Most tests wrap a DiskFiles on a temporary directory, set a rule, call through the
 * decorator, then look at the directory through dir, which the rules do not touch. The last test
 * stacks two decorators over a MemoryFiles and compares two ways of appending under every pair of
 * rules.
 */
#include "platform/faulty_files.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/memory_files.h"
#include "platform/temp_dir.h"

namespace kvt {
namespace {

// Member order matters: disk needs the directory's path and files keeps a reference to disk, so
// each is built after what it uses.
struct FaultyFilesTest : ::testing::Test {
  TempDir dir;
  DiskFiles disk{dir.path()};
  FaultyFiles files{disk};
};

TEST_F(FaultyFilesTest, PassesThroughWhenNothingIsInjected) {
  std::unique_ptr<FileWriter> w;
  ASSERT_EQ(files.openWrite("A.TXT", Files::Mode::Create, w), kOk);
  ASSERT_EQ(w->writeLine("uno"), kOk);
  ASSERT_EQ(w->close(), kOk);
  std::unique_ptr<TextReader> r;
  ASSERT_EQ(files.openText("a.txt", r), kOk);
  EXPECT_EQ(r->nextLine(), "uno");
  EXPECT_EQ(files.bytesWritten(), 5);
  EXPECT_EQ(files.failures(), 0);
}

TEST_F(FaultyFilesTest, OpenTextFailsForThatNameOnlyMatchedWithoutCase) {
  dir.write("DFIW2BSR", "x\r\n");
  dir.write("OTHER", "y\r\n");
  // Lower case and a trailing blank, so the rule fires only if names are folded and trimmed before
  // they are compared.
  files.failOpenText("dfiw2bsr ", kErrFileNotFound);
  std::unique_ptr<TextReader> r;
  EXPECT_EQ(files.openText("DFIW2BSR", r), kErrFileNotFound);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(files.openText("OTHER", r), kOk);
  files.heal();
  EXPECT_EQ(files.openText("DFIW2BSR", r), kOk);
}

TEST_F(FaultyFilesTest, CountedFailureFiresThatManyTimes) {
  files.failRemove("MSG1.DAT", kErrPermissionDenied, 2);
  dir.write("MSG1.DAT", "");
  EXPECT_EQ(files.remove("MSG1.DAT"), kErrPermissionDenied);
  EXPECT_EQ(files.remove("MSG1.DAT"), kErrPermissionDenied);
  // Still there after two refusals: the decorator has to fail before it calls the inner remove(),
  // not after.
  EXPECT_TRUE(dir.exists("MSG1.DAT"));
  EXPECT_EQ(files.remove("MSG1.DAT"), kOk);
  EXPECT_FALSE(dir.exists("MSG1.DAT"));
  EXPECT_EQ(files.failures(), 2);
}

TEST_F(FaultyFilesTest, EachOperationCanBeMadeToFail) {
  using Op = FaultyFiles::Op;
  dir.write("F", "abc\r\n");
  struct Case {
    Op op;
    std::function<int()> call;
  };
  std::unique_ptr<TextReader> tr;
  std::unique_ptr<FileWriter> fw;
  std::unique_ptr<RecordFile> rf;
  int64_t len = 0;
  // The table holds operations that take a file name. Write and Read act on an open handle and
  // have their own tests below; syncDirectory is matched on "*" only, so a rule for "f" would not
  // reach it.
  const Case cases[] = {
      {Op::OpenText, [&] { return files.openText("F", tr); }},
      {Op::Create, [&] { return files.openWrite("F", Files::Mode::Create, fw); }},
      {Op::Append, [&] { return files.openWrite("F", Files::Mode::Append, fw); }},
      {Op::OpenRecords, [&] { return files.openRecords("F", rf); }},
      {Op::Length, [&] { return files.length("F", len); }},
      {Op::Remove, [&] { return files.remove("F"); }},
      {Op::Rename, [&] { return files.rename("F", "G"); }},
  };
  for (const Case& c : cases) {
    files.heal();
    files.fail(c.op, "f", kErrDeviceIo);
    EXPECT_EQ(c.call(), kErrDeviceIo) << static_cast<int>(c.op);
  }
  EXPECT_EQ(dir.read("F"), "abc\r\n");  // nothing reached the disk
}

TEST_F(FaultyFilesTest, WriteFailureReachesWritersAlreadyOpen) {
  std::unique_ptr<FileWriter> w;
  ASSERT_EQ(files.openWrite("KVT.LOG", Files::Mode::Append, w), kOk);
  ASSERT_EQ(w->writeLine("prima"), kOk);
  // Set after the open and the first line, so the writer must consult the shared rules at each
  // write, not copy them when it is opened.
  files.failWrite("*", kErrDeviceIo);
  EXPECT_EQ(w->writeLine("seconda"), kErrDeviceIo);
  w->close();
  EXPECT_EQ(dir.read("KVT.LOG"), "prima\r\n");
}

TEST_F(FaultyFilesTest, RecordReadFailureGivesZeros) {
  std::unique_ptr<RecordFile> rf;
  ASSERT_EQ(files.openRecords("KVT.MES", rf), kOk);
  RecordFile::Record rec;
  rec.fill('x');
  ASSERT_EQ(rf->write(1, rec), kOk);
  files.failRead("KVT.MES", kErrMediaError, 1);
  RecordFile::Record got;
  // A non-zero fill, so the zeros checked below must come from the failing read and not from the
  // buffer's first state.
  got.fill('y');
  EXPECT_EQ(rf->read(1, got), kErrMediaError);
  EXPECT_EQ(got, RecordFile::Record{});
  EXPECT_EQ(rf->read(1, got), kOk);
  EXPECT_EQ(got, rec);
}

TEST_F(FaultyFilesTest, FullDiskRefusesTheWriteThatDoesNotFitAndStaysFull) {
  files.diskFullAfter(10);
  std::unique_ptr<FileWriter> w;
  ASSERT_EQ(files.openWrite("MSG7.DAT", Files::Mode::Create, w), kOk);
  EXPECT_EQ(w->writeLine("abcdef"), kOk);  // 8 bytes
  EXPECT_EQ(w->writeLine("gh"), kErrDiskFull);  // 4 more do not fit
  // One byte would still fit in the 2 that are left (10 - 8), yet it is refused: the first write
  // that does not fit makes the disk full for later ones too.
  EXPECT_EQ(w->write("i"), kErrDiskFull);  // full stays full
  std::unique_ptr<RecordFile> rf;
  ASSERT_EQ(files.openRecords("KVT.MES", rf), kOk);
  EXPECT_EQ(rf->write(1, RecordFile::Record{}), kErrDiskFull);
  w->close();
  rf->close();
  EXPECT_EQ(dir.read("MSG7.DAT"), "abcdef\r\n");
  EXPECT_EQ(dir.read("KVT.MES"), "");
  EXPECT_EQ(files.bytesWritten(), 8);
}

TEST_F(FaultyFilesTest, WritersOutliveTheDecoratorSafely) {
  std::unique_ptr<FileWriter> w;
  {
    // Only the decorator dies at the end of the block; disk lives on in the fixture. The writer
    // needs its own share of the rules, or the write after the block would use freed memory.
    FaultyFiles shortLived(disk);
    shortLived.failWrite("*", kErrDiskFull);
    ASSERT_EQ(shortLived.openWrite("X", Files::Mode::Create, w), kOk);
  }
  EXPECT_EQ(w->write("z"), kErrDiskFull);
}

// The cut-off stands in for the end of the process: the steps before it
// reached the disk, none after it, whatever their kind.
TEST_F(FaultyFilesTest, ACrashKeepsTheStepsBeforeItAndNoneAfter) {
  dir.write("OLD.TXT", "vecchio\r\n");
  files.crashAfter(3);
  std::unique_ptr<FileWriter> w;
  ASSERT_EQ(files.openWrite("A.TXT", Files::Mode::Create, w), kOk);  // 1
  ASSERT_EQ(w->writeLine("uno"), kOk);                                // 2
  ASSERT_EQ(w->sync(), kOk);                                          // 3
  EXPECT_EQ(w->writeLine("due"), kErrDeviceIo);
  EXPECT_EQ(files.renameUnsynced("OLD.TXT", "B.TXT"), kErrDeviceIo);
  EXPECT_EQ(files.rename("OLD.TXT", "B.TXT"), kErrDeviceIo);
  EXPECT_EQ(files.remove("OLD.TXT"), kErrDeviceIo);
  EXPECT_EQ(files.syncDirectory(), kErrDeviceIo);
  std::unique_ptr<FileWriter> w2;
  EXPECT_EQ(files.openWrite("C.TXT", Files::Mode::Append, w2), kErrDeviceIo);
  // Refused steps are not counted, so the total stays at the 3 that were done.
  EXPECT_EQ(files.changingSteps(), 3);
  EXPECT_EQ(dir.read("A.TXT"), "uno\r\n");
  EXPECT_EQ(dir.read("OLD.TXT"), "vecchio\r\n");
  EXPECT_FALSE(dir.exists("C.TXT"));
  // Reading still works: a new process starts on what the disk holds.
  std::unique_ptr<TextReader> r;
  EXPECT_EQ(files.openText("OLD.TXT", r), kOk);
  files.heal();
  EXPECT_EQ(files.renameUnsynced("OLD.TXT", "B.TXT"), kOk);
  EXPECT_EQ(files.syncDirectory(), kOk);
  EXPECT_EQ(dir.read("B.TXT"), "vecchio\r\n");
}

// append() in one call must leave the same files, results and counts as the
// Append open, write and close it stands for, whatever rule is in force,
// through one decorator or two.
TEST(FaultyFilesAppend, SameAsAnOpenAWriteAndAClose) {
  struct Rule {
    const char* what;
    void (*set)(FaultyFiles&);
  };
  // The limits fall between steps of the lines below. Each append is an open and a write, so
  // crashAfter(1), (2) and (3) first refuse the first write, the second open and the second write.
  // With diskFullAfter(7) the first line takes 5 bytes and leaves 2, too few for the 9 of the
  // second.
  const Rule kRules[] = {
      {"none", [](FaultyFiles&) {}},
      {"append fails", [](FaultyFiles& f) { f.failAppend("kvt.log", kErrPermissionDenied); }},
      {"append fails once", [](FaultyFiles& f) { f.failAppend("*", kErrDiskFull, 1); }},
      {"write fails for another name", [](FaultyFiles& f) { f.failWrite("KVT.ERR", kErrDeviceIo); }},
      {"write fails twice", [](FaultyFiles& f) { f.failWrite("KVT.LOG ", kErrDeviceIo, 2); }},
      {"disk full in the second line", [](FaultyFiles& f) { f.diskFullAfter(7); }},
      {"crash after the first open", [](FaultyFiles& f) { f.crashAfter(1); }},
      {"crash after the first line", [](FaultyFiles& f) { f.crashAfter(2); }},
      {"crash after the second open", [](FaultyFiles& f) { f.crashAfter(3); }},
  };
  const char* const kLines[] = {"uno\r\n", "secondo\r\n", "", "ultimo\r\n"};
  for (const Rule& outer : kRules) {
    for (const Rule& inner : kRules) {
      struct Run {
        MemoryFiles memory;
        FaultyFiles under{memory};
        // The cast selects the wrapping constructor; without it, over{under} would pick the copy
        // constructor, which is deleted.
        FaultyFiles over{static_cast<Files&>(under)};
        std::string trace;
      };
      Run byWriter, byAppend;
      for (Run* r : {&byWriter, &byAppend}) {
        inner.set(r->under);
        outer.set(r->over);
      }
      for (const char* line : kLines) {
        std::unique_ptr<FileWriter> w;
        int err = byWriter.over.openWrite("KVT.LOG", Files::Mode::Append, w);
        // The first error wins: a failed open skips the write, and a close error counts only if
        // both went well.
        if (err == kOk) err = w->write(line);
        if (w) {
          const int closeErr = w->close();
          if (err == kOk) err = closeErr;
        }
        byWriter.trace += std::to_string(err) + " ";
        byAppend.trace += std::to_string(byAppend.over.append("kvt.log", line)) + " ";
      }
      for (Run* r : {&byWriter, &byAppend}) {
        for (FaultyFiles* f : {&r->under, &r->over}) {
          r->trace += "| " + std::to_string(f->changingSteps()) + " " + std::to_string(f->bytesWritten()) + " " +
                      std::to_string(f->failures());
        }
        // The last digit tells an empty file from no file: a crash after the first open leaves an
        // empty KVT.LOG, while opens that are all refused leave none.
        r->trace += " [" + r->memory.contents("KVT.LOG") + "] " + (r->memory.exists("KVT.LOG") ? "1" : "0");
      }
      EXPECT_EQ(byAppend.trace, byWriter.trace) << "outer: " << outer.what << ", inner: " << inner.what;
    }
  }
}

}  // namespace
}  // namespace kvt
