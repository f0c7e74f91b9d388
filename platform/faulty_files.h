// A Files decorator for tests: passes every call through to another Files
// and makes chosen operations fail with a chosen error number, so a test can
// show what a step does when a file is missing, locked or the disk is full.
//
//   FaultyFiles files(disk);
//   files.failOpenText("DFIW2BSR", kErrFileNotFound);   // that file "vanished"
//   files.failWrite("KVT.LOG", kErrDeviceIo);           // writes to it fail
//   files.diskFullAfter(1000);                          // then 61 on every write
//
// Names are matched as DiskFiles matches them: without regard to case and
// with trailing blanks dropped; "*" matches every name. A failure stays until
// heal() unless a count of times is given. Writers and record files opened
// through the decorator keep obeying it after they were opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace kvt {

class FaultyFiles : public Files {
 public:
  static constexpr int kAlways = -1;

  enum class Op {
    OpenText,     // openText
    Create,       // openWrite in Mode::Create
    Append,       // openWrite in Mode::Append
    OpenRecords,  // openRecords
    Write,        // write/writeLine of a writer, write of a record file
    Read,         // read of a record file
    Sync,         // sync of a writer or record file
    Length,       // length
    Remove,       // remove
    Rename,       // rename and renameUnsynced (matched on the source name)
    SyncDirectory,  // syncDirectory (matched on "*" only)
  };

  explicit FaultyFiles(Files& inner);
  ~FaultyFiles() override;
  // Not copyable: FaultyFiles(other) must wrap other with rules of its own,
  // not share other's rules (a disk filled for one would fill both).
  FaultyFiles(const FaultyFiles&) = delete;
  FaultyFiles& operator=(const FaultyFiles&) = delete;

  // The next `times` calls of op on name fail with err (kAlways: every call).
  void fail(Op op, std::string_view name, int err, int times = kAlways);
  void failOpenText(std::string_view name, int err, int times = kAlways) { fail(Op::OpenText, name, err, times); }
  void failCreate(std::string_view name, int err, int times = kAlways) { fail(Op::Create, name, err, times); }
  void failAppend(std::string_view name, int err, int times = kAlways) { fail(Op::Append, name, err, times); }
  void failOpenRecords(std::string_view name, int err, int times = kAlways) { fail(Op::OpenRecords, name, err, times); }
  void failWrite(std::string_view name, int err, int times = kAlways) { fail(Op::Write, name, err, times); }
  void failRead(std::string_view name, int err, int times = kAlways) { fail(Op::Read, name, err, times); }
  void failRemove(std::string_view name, int err, int times = kAlways) { fail(Op::Remove, name, err, times); }

  // A disk with room for this many more bytes: a write (text or record) that
  // does not fit fails with 61 (disk full) and none of its bytes reach the
  // file; later writes fail too. Negative: no limit (the default).
  void diskFullAfter(int64_t bytes);
  // The end of the process after this many more changing steps (a create or
  // append open, a write, a sync, a remove, a rename, a directory sync): the
  // disk keeps what the steps before did, and every later changing step
  // fails with 57. Negative: no cut (the default).
  void crashAfter(int steps);
  // Changing steps done through the decorator since it was made.
  int changingSteps() const;
  // Bytes written through the decorator since it was made.
  int64_t bytesWritten() const;
  // How many injected failures have fired.
  int failures() const;

  // Removes every injected failure and the disk limit.
  void heal();

  int openText(std::string_view name, std::unique_ptr<TextReader>& out) override;
  int openWrite(std::string_view name, Mode mode, std::unique_ptr<FileWriter>& out) override;
  int openRecords(std::string_view name, std::unique_ptr<RecordFile>& out) override;
  bool exists(std::string_view name) override;
  int listNames(std::vector<std::string>& out) override;
  int length(std::string_view name, int64_t& bytes) override;
  int remove(std::string_view name) override;
  int rename(std::string_view from, std::string_view to) override;
  int renameUnsynced(std::string_view from, std::string_view to) override;
  int syncDirectory() override;
  int appendThrough(std::string_view name, std::string_view bytes, AppendGate* gate) override;

  // Shared with the writers and record files handed out, so they stay valid
  // (and keep failing as told) however long they live.
  struct Rules;

 private:
  Files& inner_;
  std::shared_ptr<Rules> rules_;
};

}  // namespace kvt
