/*
 * Checks the disk-backed files against a real temporary directory, and the text reader against
 * strings in memory. The fixture changes or inspects the directory both through DiskFiles and
 * around it, so a test can compare what the class reports with what is on disk. Failures are
 * checked as station error numbers, together with the state left in the output arguments. The last
 * test lowers the file size limit, so it runs its writes in child processes.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/errors.h"
#include "platform/temp_dir.h"

namespace kvt {
namespace {

// dir comes before files because files is built from its path, and members are initialized in the
// order they are declared.
struct FilesTest : ::testing::Test {
  TempDir dir;
  DiskFiles files{dir.path()};

  // Reads the directory without DiskFiles, to show the real spelling of names. Sorted, since a
  // directory gives its entries in no fixed order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Goes through openText(), so the text stops at a Ctrl-Z. EXPECT is used because ASSERT cannot
  // stand in a function that returns a value.
  std::string readAll(std::string_view name) {
    std::unique_ptr<TextReader> r;
    EXPECT_EQ(files.openText(name, r), kOk) << name;
    return r ? r->content() : "";
  }
  // Returns the first error. If writeLine() fails, the writer's destructor closes the file.
  int writeText(std::string_view name, Files::Mode mode, std::string_view line) {
    std::unique_ptr<FileWriter> w;
    if (const int err = files.openWrite(name, mode, w)) return err;
    if (const int err = w->writeLine(line)) return err;
    return w->close();
  }
};

TEST_F(FilesTest, NamesMatchWithoutCaseAndLoseTrailingBlanks) {
  dir.write("kvt.hlp", "aiuto\r\n");
  EXPECT_TRUE(files.exists("KVT.HLP"));
  EXPECT_EQ(readAll("KVT.HLP"), "aiuto\r\n");
  // Appending to an existing file in other case writes to it, not beside it.
  ASSERT_EQ(writeText("KVT.hlp", Files::Mode::Append, "altro"), kOk);
  // A new file gets the name as the program gives it, trailing blanks dropped.
  ASSERT_EQ(writeText("DFIW2B  ", Files::Mode::Create, "x"), kOk);
  EXPECT_TRUE(files.exists("dfiw2b"));
  // Upper case sorts before lower case in byte order, so DFIW2B comes first. One kvt.hlp shows
  // that the append made no second file.
  EXPECT_EQ(names(), (std::vector<std::string>{"DFIW2B", "kvt.hlp"}));
  EXPECT_EQ(dir.read("kvt.hlp"), "aiuto\r\naltro\r\n");
  int64_t len = 0;
  ASSERT_EQ(files.length("Kvt.Hlp ", len), kOk);
  // "aiuto" and "altro" are 5 bytes each and each has a CR LF: 7 + 7 = 14.
  EXPECT_EQ(len, 14);
  // The source is found in other case; the target does not exist, so it gets the name as given.
  ASSERT_EQ(files.rename("dfiw2b", "UFIW2B"), kOk);
  ASSERT_EQ(files.remove("ufiw2b"), kOk);
  EXPECT_EQ(names(), (std::vector<std::string>{"kvt.hlp"}));
}

// The kept listing follows the directory: files made and renamed by others
// or by this one are still found without regard to case.
TEST_F(FilesTest, TheListingFollowsChangesToTheDirectory) {
  // The lookup that finds nothing comes first on purpose: the next one must not answer from the
  // names it saw.
  EXPECT_FALSE(files.exists("NEW.TXT"));  // reads the listing
  dir.write("new.txt", "a\r\n");         // made outside
  EXPECT_TRUE(files.exists("NEW.TXT"));
  // The same check for a change made by this object: the old name must go and the new one be
  // found.
  ASSERT_EQ(files.renameUnsynced("NEW.TXT", "moved.txt"), kOk);
  EXPECT_FALSE(files.exists("NEW.TXT"));
  EXPECT_TRUE(files.exists("MOVED.TXT"));
  ASSERT_EQ(files.syncDirectory(), kOk);
  // Removed behind the object's back, so a name it has just found must stop matching.
  std::filesystem::remove(dir.path() + "/moved.txt");
  EXPECT_FALSE(files.exists("MOVED.TXT"));
}

TEST_F(FilesTest, CreateTruncatesAppendAddsAndLinesEndWithCrLf) {
  ASSERT_EQ(writeText("KVT.LOG", Files::Mode::Append, "uno"), kOk);  // created when missing
  ASSERT_EQ(writeText("KVT.LOG", Files::Mode::Append, "due"), kOk);
  EXPECT_EQ(dir.read("KVT.LOG"), "uno\r\ndue\r\n");
  // Create cuts the two earlier lines off instead of writing over their start.
  ASSERT_EQ(writeText("KVT.LOG", Files::Mode::Create, "tre"), kOk);
  EXPECT_EQ(dir.read("KVT.LOG"), "tre\r\n");
}

TEST(TextReader, LineEndsAndTheReadThatReachesTheEnd) {
  struct Case {
    const char* content;
    std::vector<std::string> lines;  // lines read before atEnd()
  };
  // A final line end adds no empty line after it, while two line ends in a row do give one.
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},           // no final line end
      {"a\rb\r", {"a", "b"}},           // CR alone
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},  // an empty line is a line
      {"a\r\nb\r\n\x1a", {"a", "b"}},   // final Ctrl-Z
      {"a\r\n\x1a" "junk\r\n", {"a"}},  // Ctrl-Z ends the text
      {"", {}},
      {"\x1a", {}},
  };
  for (const Case& c : cases) {
    TextReader r(c.content);
    std::vector<std::string> got;
    while (!r.atEnd()) got.push_back(r.nextLine());
    EXPECT_EQ(got, c.lines) << c.content;
    // Reading on after the end is allowed and keeps giving "".
    EXPECT_EQ(r.nextLine(), "") << "past the end";
  }
  // The sequential rule: the line whose read reaches the end is not used.
  TextReader r("C COM1:\r\nS uno\r\nfine\r\n");
  std::vector<std::string> used;
  for (;;) {
    std::string line = r.nextLine();
    // The test comes after the read and before the use. "fine" is read whole, but its line end is
    // the last of the text, so atEnd() is already true and the line is dropped.
    if (r.atEnd()) break;
    used.push_back(line);
  }
  EXPECT_EQ(used, (std::vector<std::string>{"C COM1:", "S uno"}));
}

TEST(TextReader, FieldsAsASequentialInputReadsThem) {
  // In turn: blanks around a field, a comma inside quotes with a stray x after them, a tab before
  // a field, a quote left open until the line end, an empty line, and two plain fields.
  TextReader r("  IW2BSR , \"a, b\" x,\tlast  \r\n\"open\r\n\r\n7,8\n");
  const std::vector<std::string> want = {"IW2BSR", "a, b", "last", "open", "", "7", "8"};
  for (const std::string& w : want) EXPECT_EQ(r.nextField(), w);
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(r.nextField(), "");
}

TEST_F(FilesTest, RecordsReadZerosPastTheEndAndWritesExtend) {
  std::unique_ptr<RecordFile> rf;
  ASSERT_EQ(files.openRecords("KVT.MES", rf), kOk);  // created
  RecordFile::Record rec;
  // Filled with a non-zero byte so the zeros checked next can only come from read().
  rec.fill(0xAA);
  ASSERT_EQ(rf->read(1, rec), kOk);
  EXPECT_EQ(rec, RecordFile::Record{});  // empty file: all zero
  RecordFile::Record five;
  five.fill('5');
  // Record 5 covers bytes 512 to 639, so the file becomes 640 bytes long, which is the 5 * 128
  // below.
  ASSERT_EQ(rf->write(5, five), kOk);  // beyond the end: the file grows
  ASSERT_EQ(rf->sync(), kOk);
  int64_t len = 0;
  ASSERT_EQ(files.length("kvt.mes", len), kOk);
  EXPECT_EQ(len, 5 * 128);
  // Record 3 lies in the gap that was never written, and reads as zeros.
  ASSERT_EQ(rf->read(3, rec), kOk);
  EXPECT_EQ(rec, RecordFile::Record{});
  ASSERT_EQ(rf->read(5, rec), kOk);
  EXPECT_EQ(rec, five);
  // Numbers start at 1, so 0 and -1 are refused before an offset is computed from them.
  EXPECT_EQ(rf->read(0, rec), kErrBadRecordNumber);
  EXPECT_EQ(rf->write(-1, five), kErrBadRecordNumber);
  ASSERT_EQ(rf->close(), kOk);
  EXPECT_EQ(rf->read(1, rec), kErrBadFileNumber);  // closed
  // A short last record reads as its bytes, then zeros.
  dir.write("SHORT", std::string(130, 'x'));
  ASSERT_EQ(files.openRecords("short", rf), kOk);
  // With 130 bytes, record 2 starts at byte 128 and has only two bytes of its own.
  ASSERT_EQ(rf->read(2, rec), kOk);
  EXPECT_EQ(rec[0], 'x');
  EXPECT_EQ(rec[1], 'x');
  EXPECT_EQ(rec[2], 0);
  EXPECT_EQ(rec[127], 0);
}

TEST_F(FilesTest, MissingVanishedAndWrongKindsGiveCleanErrors) {
  std::filesystem::create_directory(dir.path() + "/KVT.DAT");
  dir.write("MSG3.DAT", "x");
  std::unique_ptr<TextReader> tr;
  std::unique_ptr<FileWriter> fw;
  std::unique_ptr<RecordFile> rf;
  // Starts at -1, so the 0 checked at the end shows that a failed length() clears its result.
  int64_t len = -1;
  std::filesystem::remove(dir.path() + "/MSG3.DAT");  // vanished after it was seen
  struct Case {
    const char* what;
    int got;
    int want;
  };
  // The calls run in order while the table is built; the loop below only compares their results.
  // The names with a "/" and the blank ones are refused before the system is asked.
  const Case cases[] = {
      {"open a vanished file", files.openText("MSG3.DAT", tr), kErrFileNotFound},
      {"length of a vanished file", files.length("MSG3.DAT", len), kErrFileNotFound},
      {"remove a vanished file", files.remove("MSG3.DAT"), kErrFileNotFound},
      {"rename a vanished file", files.rename("MSG3.DAT", "MSG4.DAT"), kErrFileNotFound},
      {"read a directory as text", files.openText("kvt.dat", tr), kErrPathAccess},
      {"write a directory", files.openWrite("KVT.DAT", Files::Mode::Append, fw), kErrPathAccess},
      {"records in a directory", files.openRecords("KVT.DAT", rf), kErrPathAccess},
      {"an empty name", files.openText("   ", tr), kErrBadFileName},
      {"create with an empty name", files.openWrite("", Files::Mode::Create, fw), kErrBadFileName},
      {"a name reaching outside", files.openWrite("../ESCAPED", Files::Mode::Create, fw), kErrBadFileName},
      {"an absolute path", files.openText("/etc/passwd", tr), kErrBadFileName},
      {"rename out of the directory", files.rename("KVT.DAT", "sub/KVT.DAT"), kErrBadFileName},
      {"remove the parent", files.remove(".."), kErrBadFileName},
      {"in a missing directory", DiskFiles(dir.path() + "/nope").openWrite("A", Files::Mode::Create, fw),
       kErrFileNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // A failed open must leave no object behind that a caller could take for an open file.
  EXPECT_EQ(tr, nullptr);
  EXPECT_EQ(fw, nullptr);
  EXPECT_EQ(rf, nullptr);
  EXPECT_EQ(len, 0);
  EXPECT_FALSE(files.exists("KVT.DAT"));  // a directory is not a file
  EXPECT_FALSE(files.exists("MSG3.DAT"));
  EXPECT_FALSE(files.exists(""));
  // This path leads back to the temporary directory itself, so it exists, yet the "/" makes it no
  // usable name.
  EXPECT_FALSE(files.exists("../" + std::filesystem::path(dir.path()).filename().string()));
  // Looks beside the directory, to show the refused create made nothing there.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()).parent_path() / "ESCAPED"));
}

TEST(Errors, ErrnoMapsToStationNumbersWithTexts) {
  // Several system errors share one station number: a full disk and a used-up quota are both
  // kErrDiskFull.
  const std::pair<int, int> cases[] = {
      {0, kOk},          {ENOENT, kErrFileNotFound}, {ENOSPC, kErrDiskFull},     {EDQUOT, kErrDiskFull},
      {EACCES, kErrPermissionDenied}, {EROFS, kErrPermissionDenied}, {ENOTDIR, kErrPathNotFound},
      {EISDIR, kErrPathAccess}, {EEXIST, kErrFileExists}, {EMFILE, kErrTooManyFiles}, {EIO, kErrDeviceIo},
      {EBUSY, kErrDeviceUnavailable}, {ECONNREFUSED, kErrDeviceUnavailable}, {ETIMEDOUT, kErrDeviceTimeout},
      {ENAMETOOLONG, kErrBadFileName}, {EXDEV, kErrDeviceIo},
  };
  for (const auto& [e, want] : cases) EXPECT_EQ(errorFromErrno(e), want) << e;
  for (int n : {5, 6, 7, 9, 14, 24, 25, 27, 52, 53, 54, 55, 57, 58, 61, 62, 63, 64, 67, 68, 69, 70, 71, 72, 75, 76}) {
    // rfind with position 0 matches only at the very start. A text beginning with "error " is the
    // general form that an unknown number such as 999 gets.
    EXPECT_NE(errorText(n).rfind("error ", 0), 0u) << n << " has no text of its own";
  }
  EXPECT_EQ(errorText(53), "file not found");
  EXPECT_EQ(errorText(61), "disk full");
  EXPECT_EQ(errorText(999), "error 999");
}

// Writing 4 KB under a 1 KB file size limit, in a child process so the limit
// stays there. Exits 0 when the write was refused as a full disk.
[[noreturn]] void writePastTheSizeLimit(DiskFiles& files, bool ignoreSignal) {
  // Soft and hard limit are both 1024 bytes. Each line is 62 + 2 = 64 bytes, so 16 lines fill the
  // file exactly and the 17th goes past the limit.
  rlimit limit{1024, 1024};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  if (ignoreSignal) ignoreFileSizeSignal();
  std::unique_ptr<FileWriter> w;
  int err = files.openWrite("BIG.DAT", Files::Mode::Create, w);
  for (int i = 0; err == kOk && i < 64; ++i) err = w->writeLine(std::string(62, 'x'));
  if (err == kOk) err = w->close();
  // Leaves at once, without exit handlers or static destructors. Code 1 covers both other
  // outcomes: no error at all, or a different one.
  std::_Exit(err == kErrDiskFull ? 0 : 1);
}

TEST_F(FilesTest, WritePastTheFileSizeLimitIsAFullDisk) {
  // In this style the child starts the test program afresh and runs this test up to the death
  // check, so it builds a fixture of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Code 0 means the write came back as kErrDiskFull and the process lived on to report it.
  EXPECT_EXIT(writePastTheSizeLimit(files, true), ::testing::ExitedWithCode(0), "");
  // Without it the signal ends the process in the middle of the write.
  EXPECT_EXIT(writePastTheSizeLimit(files, false), ::testing::KilledBySignal(SIGXFSZ), "");
}

}  // namespace
}  // namespace kvt
