/*
 * Runs the same scripts of file operations against DiskFiles in a temporary directory and against
 * MemoryFiles, then compares what happened. A Side carries one implementation together with the
 * means to plant and inspect files, and its helpers write each result into a text trace. The
 * parameterized test runs one entry of kCases on both sides and compares traces, names and bytes.
 * Plain tests after it pin down exact error numbers, a full disk and take(), which that comparison
 * does not cover.
 */
#include "platform/memory_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/faulty_files.h"
#include "platform/temp_dir.h"

namespace kvt {
namespace {

// One side of the comparison: a Files, a way to put a file there by hand,
// and what the directory holds afterwards.
struct Side {
  Files& files;
  std::function<void(const std::string&, const std::string&)> put;
  std::function<std::vector<std::string>()> names;
  std::function<std::string(const std::string&)> bytes;
  // Results are gathered as text and compared once at the end, so a difference shows up in the
  // place where it happened within the whole script.
  std::string trace;

  void note(const std::string& what, int err) { trace += what + "=" + std::to_string(err) + "\n"; }
  void text(std::string_view name) {
    // Stays null when the open fails, so the content is added to the trace only after a success.
    std::unique_ptr<TextReader> r;
    const int err = files.openText(name, r);
    note("text " + std::string(name), err);
    if (r) trace += "[" + r->content() + "]\n";
  }
  void write(std::string_view name, Files::Mode mode, std::string_view line) {
    std::unique_ptr<FileWriter> w;
    int err = files.openWrite(name, mode, w);
    // Each step runs only if the one before gave 0, so the number noted is that of the first
    // failure. This also keeps a null w from being used.
    if (err == 0) err = w->writeLine(line);
    if (err == 0) err = w->close();
    note("write " + std::string(name), err);
  }
  void append(std::string_view name, std::string_view data) { note("append " + std::string(name), files.append(name, data)); }
  void length(std::string_view name) {
    // Starts at -1 so that the trace shows whether a failing length() set the value to 0 or left
    // it alone.
    int64_t n = -1;
    const int err = files.length(name, n);
    note("length " + std::string(name) + " " + std::to_string(n), err);
  }
  void exists(std::string_view name) { trace += "exists " + std::string(name) + "=" + (files.exists(name) ? "1" : "0") + "\n"; }
  void record(RecordFile& rf, int n) {
    RecordFile::Record rec;
    // Nonzero filling, so bytes that a read fails to overwrite show up in the trace instead of
    // passing for zeros.
    rec.fill(0xAA);
    const int err = rf.read(n, rec);
    std::string shown;
    for (uint8_t b : rec) shown += b == 0 ? '.' : static_cast<char>(b);
    // Trailing zeros are cut to keep the trace short. For a record of zeros find_last_not_of gives
    // npos, npos + 1 wraps to 0, and the whole text goes, leaving "[]".
    shown.erase(shown.find_last_not_of('.') + 1);
    note("record " + std::to_string(n) + " [" + shown + "]", err);
  }
};

RecordFile::Record filled(char c) {
  RecordFile::Record r;
  r.fill(static_cast<uint8_t>(c));
  return r;
}

struct Case {
  const char* what;
  // Called once for each side, so a script must keep its handles local and reach files through the
  // Side it is given.
  std::function<void(Side&)> run;
};

const Case kCases[] = {
    {"names without case and trailing blanks; a new file as given",
     [](Side& s) {
       s.put("kvt.hlp", "aiuto\r\n");
       s.exists("KVT.HLP");
       s.text("Kvt.Hlp  ");
       // Lands in the existing kvt.hlp: 7 bytes of "aiuto" and 7 of "altro", each with its CR LF,
       // make the 14 that length reports below.
       s.write("KVT.hlp", Files::Mode::Append, "altro");
       s.write("DFIW2B  ", Files::Mode::Create, "x");
       s.exists("dfiw2b");
       s.length("KVT.HLP ");
     }},
    {"create truncates, append adds, CR LF ends a line",
     [](Side& s) {
       s.write("KVT.LOG", Files::Mode::Append, "uno");
       s.write("kvt.log", Files::Mode::Append, "due");
       s.text("KVT.LOG");
       s.write("KVT.LOG", Files::Mode::Create, "tre");
       s.text("KVT.LOG");
       // An empty line is still a line: its CR LF makes the file 2 bytes long.
       s.write("EMPTY", Files::Mode::Create, "");
       s.length("EMPTY");
     }},
    {"missing files and bad names",
     [](Side& s) {
       s.text("MSG3.DAT");
       s.length("MSG3.DAT");
       s.note("remove missing", s.files.remove("MSG3.DAT"));
       s.note("rename missing", s.files.rename("MSG3.DAT", "MSG4.DAT"));
       s.text("   ");
       s.write("", Files::Mode::Create, "x");
       s.write("../ESCAPED", Files::Mode::Create, "x");
       s.text("/etc/passwd");
       // A does not exist either; rename checks both names before it looks one up, so the bad name
       // is what gets reported.
       s.note("rename outside", s.files.rename("A", "sub/A"));
       s.note("remove parent", s.files.remove(".."));
       s.exists("");
       s.exists(".");
       std::unique_ptr<RecordFile> rf;
       s.note("records bad name", s.files.openRecords("a/b", rf));
     }},
    {"rename: onto another name, onto an existing file in other case, onto itself",
     [](Side& s) {
       s.put("MSG5.DAT", "cinque\r\n");
       s.put("msg5.old", "vecchio\r\n");
       s.put("B", "b\r\n");
       // The name left is msg5.old, now with the bytes of MSG5.DAT; the comparison of names at the
       // end checks the spelling.
       s.note("rename onto existing", s.files.rename("MSG5.DAT", "MSG5.OLD"));
       s.text("MSG5.OLD");
       s.exists("MSG5.DAT");
       // Both spellings resolve to B, so nothing may change. An implementation that erased the
       // source first would lose the file here.
       s.note("rename onto itself", s.files.rename("b", "B "));
       s.text("B");
       // No file matches the new name, so it is taken as written, and the remove below finds it in
       // another case.
       s.note("rename new name", s.files.rename("B", "Nuovo"));
       s.note("remove", s.files.remove("NUOVO"));
     }},
    {"a writer keeps its file after it is removed or renamed",
     [](Side& s) {
       std::unique_ptr<FileWriter> w;
       s.note("open", s.files.openWrite("MSG7.DAT", Files::Mode::Create, w));
       s.note("line", w->writeLine("prima"));
       s.note("rename", s.files.rename("MSG7.DAT", "MSG7.OLD"));
       // The writer was opened under the old name, yet this line must turn up in MSG7.OLD.
       s.note("line", w->writeLine("seconda"));
       s.text("MSG7.OLD");
       s.note("remove", s.files.remove("MSG7.OLD"));
       // The file has no name any more, but the writer still holds it and the write succeeds.
       s.note("line after remove", w->writeLine("terza"));
       s.note("sync", w->sync());
       s.note("close", w->close());
       // Closing twice is no error, while writing or syncing after a close gives the bad file
       // number.
       s.note("close again", w->close());
       s.note("write closed", w->write("x"));
       s.note("sync closed", w->sync());
       s.exists("MSG7.OLD");
     }},
    {"two writers on one file: create truncates under an appender",
     [](Side& s) {
       std::unique_ptr<FileWriter> a, c;
       s.note("append", s.files.openWrite("KVT.ERR", Files::Mode::Append, a));
       s.note("a1", a->write("0123456789"));
       // Truncates the ten digits just written, although the appender is still open.
       s.note("create", s.files.openWrite("kvt.err", Files::Mode::Create, c));
       s.note("c1", c->write("ab"));
       s.note("a2", a->write("XY"));
       // The creating writer stands at offset 2, not at the end: "abXY" becomes "abcd", and the
       // appender's two bytes are overwritten.
       s.note("c2", c->write("cd"));
       a->close();
       c->close();
       s.text("KVT.ERR");
     }},
    {"records: zeros past the end, writes extend, a short last record",
     [](Side& s) {
       std::unique_ptr<RecordFile> rf;
       s.note("open", s.files.openRecords("KVT.MES", rf));
       s.record(*rf, 1);
       // Record 3 ends at 3 * 128, so the length below is 384. Record 2 then reads as zeros from
       // the gap, and record 4 as zeros past the end.
       s.note("write 3", rf->write(3, filled('3')));
       s.length("kvt.mes");
       s.record(*rf, 2);
       s.record(*rf, 3);
       s.record(*rf, 4);
       s.note("write 1", rf->write(1, filled('1')));
       // The number is refused before the file is read; the record is a throwaway, needed only
       // because read() takes a reference.
       s.note("read 0", rf->read(0, *std::make_unique<RecordFile::Record>()));
       s.note("write -1", rf->write(-1, filled('x')));
       s.note("sync", rf->sync());
       s.note("close", rf->close());
       // Reading after the close gives an error and still clears the record, so the trace shows
       // "[]" with it.
       s.record(*rf, 1);
       s.note("write closed", rf->write(1, filled('z')));
       // 130 bytes are one full record and 2 bytes of the next, so record 2 shows as "xx".
       s.put("SHORT", std::string(130, 'x'));
       s.note("open short", s.files.openRecords("short", rf));
       s.record(*rf, 1);
       s.record(*rf, 2);
       s.put("KVT.MES", "\r\n");  // a new index written by hand
       s.note("reopen", s.files.openRecords("KVT.MES", rf));
       s.record(*rf, 1);
       // The file holds just CR LF. Writing record 2 fills bytes 2 to 127 with zeros and makes the
       // length 256.
       s.note("write 2", rf->write(2, filled('2')));
       s.length("KVT.MES");
     }},
    {"append in one call: created when missing, found without case, added at the end under a writer",
     [](Side& s) {
       s.append("KVT.LOG", "uno\r\n");
       s.append("kvt.log  ", "due\r\n");
       s.text("KVT.LOG");
       s.note("remove", s.files.remove("KVT.LOG"));
       s.put("kvt.Log", "altro\r\n");  // the name found last is gone: the new one in its case
       s.append("KVT.LOG", "tre\r\n");
       s.text("KVT.LOG");
       s.put("kvt.err", "vecchio\r\n");
       std::unique_ptr<FileWriter> c;
       s.note("create", s.files.openWrite("KVT.ERR", Files::Mode::Create, c));
       s.note("c1", c->write("abcdef"));
       // Goes in at the end, after the writer's "abcdef". The writer is still at offset 6, so its
       // "gh" replaces "XY" and the text reads "abcdefgh".
       s.append("KVT.ERR", "XY");
       s.note("c2", c->write("gh"));
       c->close();
       s.text("KVT.ERR");
       // Appending nothing still creates the file, with length 0.
       s.append("EMPTY", "");
       s.length("EMPTY");
       s.append("../FUORI", "x");
       s.append("   ", "x");
     }},
    {"text and records on the same file",
     [](Side& s) {
       std::unique_ptr<RecordFile> rf;
       s.note("open", s.files.openRecords("NEW.MES", rf));
       // Opening for records creates the file at once, before a record is written.
       s.exists("NEW.MES");
       s.length("NEW.MES");
       s.write("NEW.MES", Files::Mode::Append, "riga");
       // The record file was opened while the file was empty and must see the 6 bytes appended
       // since.
       s.record(*rf, 1);
       s.text("new.mes");
     }},
};

class MemoryFilesSameAsDisk : public ::testing::TestWithParam<size_t> {};

TEST_P(MemoryFilesSameAsDisk, SameResultsAndSameFiles) {
  const Case& c = kCases[GetParam()];
  TempDir dir;
  DiskFiles disk(dir.path());
  Side onDisk{disk,
              [&](const std::string& n, const std::string& b) { dir.write(n, b); },
              [&] {
                std::vector<std::string> out;
                for (const auto& e : std::filesystem::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
                // A directory iterator gives names in no fixed order, while the map's names come
                // sorted; without this the lists could differ by order alone.
                std::sort(out.begin(), out.end());
                return out;
              },
              [&](const std::string& n) { return dir.read(n); },
              {}};
  MemoryFiles memory;
  Side inMemory{memory, [&](const std::string& n, const std::string& b) { memory.put(n, b); }, [&] { return memory.names(); },
                [&](const std::string& n) { return memory.contents(n); }, {}};
  c.run(onDisk);
  c.run(inMemory);
  EXPECT_EQ(inMemory.trace, onDisk.trace) << c.what;
  const std::vector<std::string> names = onDisk.names();
  EXPECT_EQ(inMemory.names(), names) << c.what;
  // The names come from the disk side. A file missing in memory reads as "" here, and the
  // comparison of names above has already reported it.
  for (const std::string& n : names) EXPECT_EQ(inMemory.bytes(n), onDisk.bytes(n)) << c.what << ": " << n;
  // Two empty traces would compare equal, so a script that noted nothing must not pass.
  EXPECT_FALSE(onDisk.trace.empty());
}

// The range ends before the table's size, so a case added to kCases is run without a change here.
INSTANTIATE_TEST_SUITE_P(Cases, MemoryFilesSameAsDisk, ::testing::Range<size_t>(0, std::size(kCases)));

// The comparison with the disk shows that both sides agree; this pins the numbers they agree on.
TEST(MemoryFiles, ErrorNumbersAsTheStationKnowsThem) {
  MemoryFiles files;
  std::unique_ptr<TextReader> tr;
  std::unique_ptr<FileWriter> fw;
  int64_t len = -1;
  EXPECT_EQ(files.openText("NONE", tr), kErrFileNotFound);
  EXPECT_EQ(files.length("NONE", len), kErrFileNotFound);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(files.openWrite("../X", Files::Mode::Create, fw), kErrBadFileName);
  EXPECT_EQ(tr, nullptr);
  EXPECT_EQ(fw, nullptr);
  // The literal is split because a "d" straight after \x1a would be read as one more hex digit.
  files.put("A", "a\x1a" "dopo");
  ASSERT_EQ(files.openText("a", tr), kOk);
  EXPECT_EQ(tr->content(), "a");  // Ctrl-Z ends the text, as read from a disk
  EXPECT_EQ(files.contents("A"), "a\x1a" "dopo");
}

TEST(MemoryFiles, AFullDiskThroughFaultyFilesKeepsTheBytesThatFit) {
  MemoryFiles memory;
  FaultyFiles files(memory);
  files.diskFullAfter(12);
  std::unique_ptr<FileWriter> w;
  ASSERT_EQ(files.openWrite("MSG2.DAT", Files::Mode::Create, w), kOk);
  EXPECT_EQ(w->writeLine("una riga"), kOk);  // 10 bytes
  // 10 of the 12 bytes are used, and this line needs 7 with its CR LF. It is refused whole: the 2
  // bytes that would fit are not written.
  EXPECT_EQ(w->writeLine("altra"), kErrDiskFull);
  EXPECT_EQ(memory.contents("MSG2.DAT"), "una riga\r\n");
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(MemoryFiles, TakeGivesTheBytesAndRemovesTheFile) {
  MemoryFiles files;
  files.put("KVT.MES", std::string(300, 'x'));
  std::unique_ptr<RecordFile> open;
  // An ASSERT, since open is dereferenced further down and would be null after a failure.
  ASSERT_EQ(files.openRecords("kvt.mes", open), kOk);
  EXPECT_EQ(files.take("kvt.mes"), std::string(300, 'x'));
  EXPECT_FALSE(files.exists("KVT.MES"));
  EXPECT_EQ(files.take("KVT.MES"), "");
  // The record file still open sees an empty file, not freed memory.
  RecordFile::Record r{};
  // Filled with 7 so that the zero below proves that read() cleared the record.
  r.fill(7);
  EXPECT_EQ(open->read(1, r), kOk);
  EXPECT_EQ(r[0], 0);
}

}  // namespace
}  // namespace kvt
