// Files in the station's working directory. Names are matched without regard
// to case (an existing kvt.hlp answers for KVT.HLP) and lose trailing blanks;
// a new file gets the name as the program gives it. Every failure comes back
// as a station error number (53 file not found, 61 disk full, 70 permission
// denied, ...), never as an exception.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory_index.h"

namespace kvt {

// A text file read into memory at open. Lines end with CR LF or LF alone; a
// Ctrl-Z ends the text. atEnd() is true once the last byte has been read, so
// the reader that stops "at the read that reaches the end" checks it right
// after nextLine().
class TextReader {
 public:
  explicit TextReader(std::string content);
  bool atEnd() const { return pos_ >= text_.size(); }
  // The next line without its line end ("" at the end).
  std::string nextLine();
  // The next field as a sequential INPUT reads it: leading blanks and tabs
  // skipped; a field starting with a double quote runs to the next one (the
  // quotes dropped); otherwise it ends at a comma or the line end, trailing
  // blanks dropped. The separator after the field is consumed.
  std::string nextField();
  const std::string& content() const { return text_; }
  // The bytes handed in, a Ctrl-Z and what follows it included.
  size_t rawSize() const { return rawSize_; }

 private:
  std::string text_;
  size_t rawSize_ = 0;
  size_t pos_ = 0;
};

// A file open for writing. writeLine adds CR LF.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  virtual int write(std::string_view bytes) = 0;
  int writeLine(std::string_view text);
  // Flushes to the disk (fsync): the data survive a crash or a power cut.
  virtual int sync() = 0;
  virtual int close() = 0;
};

// A file of fixed 128-byte records, numbered from 1. A read past the end
// gives zero bytes for the missing part; a write past the end extends it.
class RecordFile {
 public:
  static constexpr size_t kRecordSize = 128;
  using Record = std::array<uint8_t, kRecordSize>;
  virtual ~RecordFile() = default;
  virtual int read(int number, Record& out) = 0;
  virtual int write(int number, const Record& data) = 0;
  virtual int sync() = 0;
  virtual int close() = 0;
};

// What a decorator puts between the open and the write of an append():
// beforeWrite's error is returned in place of the write, and wrote follows
// the write that reached the file.
class AppendGate {
 public:
  virtual int beforeWrite(size_t bytes) = 0;
  virtual void wrote(size_t bytes) = 0;

 protected:
  ~AppendGate() = default;
};

class Files {
 public:
  enum class Mode { Create, Append };
  virtual ~Files() = default;
  // An Append open of name, one write of bytes and a close, with the same
  // result (the first failure) and the same file afterwards: a log line
  // costs no writer object.
  int append(std::string_view name, std::string_view bytes) { return appendThrough(name, bytes, nullptr); }
  // The same with gate (when not null) asked once the file is open.
  virtual int appendThrough(std::string_view name, std::string_view bytes, AppendGate* gate);
  virtual int openText(std::string_view name, std::unique_ptr<TextReader>& out) = 0;
  virtual int openWrite(std::string_view name, Mode mode, std::unique_ptr<FileWriter>& out) = 0;
  // Opens for reading and writing, creating the file when missing.
  virtual int openRecords(std::string_view name, std::unique_ptr<RecordFile>& out) = 0;
  virtual bool exists(std::string_view name) = 0;
  // The name of every file in the directory, as it is written there.
  virtual int listNames(std::vector<std::string>& out) = 0;
  virtual int length(std::string_view name, int64_t& bytes) = 0;
  virtual int remove(std::string_view name) = 0;
  virtual int rename(std::string_view from, std::string_view to) = 0;
  // A rename whose directory entry is made durable only by the next
  // syncDirectory(): a long run of renames pays for one directory sync.
  virtual int renameUnsynced(std::string_view from, std::string_view to) { return rename(from, to); }
  // Makes the renames, creations and removals made so far durable.
  virtual int syncDirectory() { return 0; }
};

// A file the station appends lines to (the queues: MF, DF, UF, RF) opened
// for reading. The station ends every line it writes there with CR LF, so a
// last line with no line end at all is a write cut short by a crash (a
// torn " 9" of " 95") and is not read. A line ended by LF alone, as an
// editor writes it, is whole; a file with a Ctrl-Z is read up to it.
int openAppendedText(Files& files, std::string_view name, std::unique_ptr<TextReader>& out);

// The real working directory.
class DiskFiles : public Files {
 public:
  explicit DiskFiles(std::string directory);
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

  // The path a name resolves to: an existing file matched without regard to
  // case, or the name as given (trailing blanks dropped) in the directory.
  std::string resolve(std::string_view name) const;
  const std::string& directory() const { return dir_; }
  const DirectoryIndex& index() const { return index_; }

 private:
  std::string dir_;
  // A cache of the directory's names: looking a name up does not change
  // what the files are, so resolve stays const.
  mutable DirectoryIndex index_;
};

// A write past the file size limit (ulimit -f) must fail with EFBIG, which
// the station takes as a full disk, instead of the signal killing it.
void ignoreFileSizeSignal();

}  // namespace kvt
