/*
 * Puts the station's files on POSIX calls: a name passes the usable-name check, is resolved to a
 * path through the directory index, and is opened as an in-memory reader, or as a writer or record
 * file that owns its descriptor. Failures come back as station error numbers made from errno.
 * Durability is a separate step: written data wait for sync(), and a rename for a directory sync.
 * The text reader, writeLine and the append helper are independent of the disk and serve other
 * Files too.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/fd_write.h"
#include "platform/file_names.h"

namespace kvt {
namespace {

// A new file or a rename is only durable once its directory is synced too.
// Returns 0 or an error number.
int syncDirectoryAt(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errorFromErrno(errno);
  // errno is turned into a result before close(), which could overwrite it.
  const int err = ::fsync(fd) == 0 ? kOk : errorFromErrno(errno);
  ::close(fd);
  return err;
}

// Closes fd once (a second close is a no-op); 0 or an error number.
int closeOnce(int& fd) {
  if (fd < 0) return kOk;
  const int rc = ::close(fd);
  // Forgotten even when close() reports an error: the number may already belong to another open
  // file, so a second try could close that one.
  fd = -1;
  return rc == 0 ? kOk : errorFromErrno(errno);
}

// Owns fd_; after close(), write and sync give kErrBadFileNumber. The destructor drops the result
// of its close, so a caller who needs that result calls close() first.
class DiskWriter : public FileWriter {
 public:
  // dirToSync: the directory of a file this open created, synced with the
  // file's first sync.
  DiskWriter(int fd, std::string dirToSync) : fd_(fd), dirToSync_(std::move(dirToSync)) {}
  ~DiskWriter() override { close(); }
  int write(std::string_view bytes) override {
    if (fd_ < 0) return kErrBadFileNumber;
    return writeAllOrFail(fd_, bytes, false);
  }
  int sync() override {
    if (fd_ < 0) return kErrBadFileNumber;
    if (::fsync(fd_) != 0) return errorFromErrno(errno);
    if (!dirToSync_.empty()) {
      if (const int err = syncDirectoryAt(dirToSync_)) return err;
      // Cleared only after the directory sync succeeded, so a failed one is tried again by the
      // next sync().
      dirToSync_.clear();
    }
    return kOk;
  }
  int close() override { return closeOnce(fd_); }

 private:
  int fd_;
  std::string dirToSync_;
};

// Each transfer names its own offset with pread or pwrite, so there is no file position to keep
// and records can be taken in any order.
class DiskRecords : public RecordFile {
 public:
  explicit DiskRecords(int fd) : fd_(fd) {}
  ~DiskRecords() override { close(); }
  int read(int number, Record& out) override {
    // Zeroed first, so a short file needs no padding step: in a file of 200 bytes, record 2 gets
    // 72 bytes and keeps 56 zeros.
    out.fill(0);
    if (fd_ < 0) return kErrBadFileNumber;
    if (number < 1) return kErrBadRecordNumber;
    // Record 1 starts at 0, record 3 at 256. The casts come before the multiplication, so a high
    // record number does not overflow int.
    const off_t at = static_cast<off_t>(number - 1) * static_cast<off_t>(kRecordSize);
    size_t done = 0;
    while (done < kRecordSize) {
      const ssize_t n = ::pread(fd_, out.data() + done, kRecordSize - done, at + static_cast<off_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errorFromErrno(errno);
      }
      if (n == 0) break;  // past the end: the rest stays zero
      done += static_cast<size_t>(n);
    }
    return kOk;
  }
  int write(int number, const Record& data) override {
    if (fd_ < 0) return kErrBadFileNumber;
    if (number < 1) return kErrBadRecordNumber;
    const off_t at = static_cast<off_t>(number - 1) * static_cast<off_t>(kRecordSize);
    size_t done = 0;
    while (done < kRecordSize) {
      // pwrite may take fewer bytes than asked; the next turn goes on from done, in the buffer and
      // in the file alike.
      const ssize_t n = ::pwrite(fd_, data.data() + done, kRecordSize - done, at + static_cast<off_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errorFromErrno(errno);
      }
      done += static_cast<size_t>(n);
    }
    return kOk;
  }
  int sync() override {
    if (fd_ < 0) return kErrBadFileNumber;
    return ::fsync(fd_) == 0 ? kOk : errorFromErrno(errno);
  }
  int close() override { return closeOnce(fd_); }

 private:
  int fd_;
};

}  // namespace

// content is already moved from when rawSize_ is set, so the size is taken from text_, which is
// declared, and so initialised, first. For "AB", CR LF, Ctrl-Z, "X" rawSize() stays 6 while the
// text is cut to 4 bytes.
TextReader::TextReader(std::string content) : text_(std::move(content)), rawSize_(text_.size()) {
  const size_t eof = text_.find('\x1a');
  if (eof != std::string::npos) text_.resize(eof);
}

int openAppendedText(Files& files, std::string_view name, std::unique_ptr<TextReader>& out) {
  const int err = files.openText(name, out);
  if (err != 0 || !out) return err;
  const std::string& text = out->content();
  if (text.empty() || text.back() == '\n' || text.back() == '\r') return err;
  // A Ctrl-Z ends the text on purpose (TextReader cut it there): no tear.
  if (text.size() < out->rawSize()) return err;
  // "95" CR LF " 9" is cut back to "95" CR LF; a text with no line end at all becomes empty.
  const size_t lastEnd = text.find_last_of("\r\n");
  out = std::make_unique<TextReader>(lastEnd == std::string::npos ? std::string() : text.substr(0, lastEnd + 1));
  return err;
}

std::string TextReader::nextLine() {
  // The line taken whole up to its end, not a character at a time.
  const size_t start = std::min(pos_, text_.size());
  size_t end = text_.find_first_of("\r\n", start);
  if (end == std::string::npos) end = text_.size();
  std::string line(text_, start, end - start);
  pos_ = end;
  if (pos_ < text_.size()) {
    // CR LF is taken as one end, and a lone CR or LF also ends a line. The end is consumed with
    // its line, so atEnd() is true right after the last one.
    if (text_[pos_++] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  }
  return line;
}

// Reads one field and its one separator: from "A,B" x, 7 with A,B in quotes, the calls give A,B
// and then 7.
std::string TextReader::nextField() {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  std::string field;
  // Has no bounds check of its own: test pos_ against the size before calling it.
  auto atLineEnd = [&] { return text_[pos_] == '\r' || text_[pos_] == '\n'; };
  auto skipLineEnd = [&] {
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  };
  if (pos_ < text_.size() && text_[pos_] == '"') {
    // A missing closing quote does not swallow the next line, since the line end stops the field
    // too.
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '"' && !atLineEnd()) field.push_back(text_[pos_++]);
    if (pos_ < text_.size() && text_[pos_] == '"') ++pos_;
    // Whatever follows the closing quote up to the separator is dropped.
    while (pos_ < text_.size() && text_[pos_] != ',' && !atLineEnd()) ++pos_;
  } else {
    while (pos_ < text_.size() && text_[pos_] != ',' && !atLineEnd()) field.push_back(text_[pos_++]);
    // For an empty field npos + 1 wraps to 0, and the erase does nothing.
    field.erase(field.find_last_not_of(" \t") + 1);
  }
  if (pos_ < text_.size()) {
    if (text_[pos_] == ',') {
      ++pos_;
    } else {
      skipLineEnd();
    }
  }
  return field;
}

int FileWriter::writeLine(std::string_view text) {
  // One write, so the line and its end reach the file together or not at
  // all; a short line is put together on the stack, not the heap.
  char buffer[256];
  // Up to 254 bytes of text fit here with their CR LF; 255 take the string below.
  if (text.size() + 2 <= sizeof buffer) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\r';
    buffer[text.size() + 1] = '\n';
    return write(std::string_view(buffer, text.size() + 2));
  }
  std::string line(text);
  line += "\r\n";
  return write(line);
}

int Files::appendThrough(std::string_view name, std::string_view bytes, AppendGate* gate) {
  std::unique_ptr<FileWriter> out;
  int err = openWrite(name, Mode::Append, out);
  if (err != kOk) return err;
  // Asked after the open, so an open failure is reported ahead of the gate's, and a refused append
  // may still have created the file.
  if (gate != nullptr) err = gate->beforeWrite(bytes.size());
  if (err == kOk) {
    err = out->write(bytes);
    if (err == kOk && gate != nullptr) gate->wrote(bytes.size());
  }
  // Closed on failure too; the close error counts only when nothing failed earlier.
  const int closeErr = out->close();
  return err != kOk ? err : closeErr;
}

namespace {
// With an empty directory, dir_ + "/" + name would point into the root directory.
std::string orDot(std::string directory) {
  if (directory.empty()) return ".";
  return directory;
}
}  // namespace

// index_ is built from dir_, which the class declares first; the parameter is moved from by then.
DiskFiles::DiskFiles(std::string directory) : dir_(orDot(std::move(directory))), index_(dir_) {}

// Does not check the name itself: the methods here call usableFileName() before it.
std::string DiskFiles::resolve(std::string_view name) const {
  const std::string wanted = trimmedFileName(name);
  const std::optional<std::string> found = index_.find(wanted);
  return dir_ + "/" + (found ? *found : wanted);
}

int DiskFiles::openText(std::string_view name, std::unique_ptr<TextReader>& out) {
  out.reset();
  if (!usableFileName(name)) return kErrBadFileName;
  const int fd = ::open(resolve(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errorFromErrno(errno);
  std::string content;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errorFromErrno(errno);
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  out = std::make_unique<TextReader>(std::move(content));
  return kOk;
}

int DiskFiles::openWrite(std::string_view name, Mode mode, std::unique_ptr<FileWriter>& out) {
  out.reset();
  if (!usableFileName(name)) return kErrBadFileName;
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Append ? O_APPEND : O_TRUNC);
  const std::string path = resolve(name);
  struct stat st{};
  // Looked up before the open, because O_CREAT does not tell whether it made the file. A new file
  // hands dir_ to the writer for its first sync.
  const bool existed = ::stat(path.c_str(), &st) == 0;
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return errorFromErrno(errno);
  out = std::make_unique<DiskWriter>(fd, existed ? std::string() : dir_);
  return kOk;
}

int DiskFiles::openRecords(std::string_view name, std::unique_ptr<RecordFile>& out) {
  out.reset();
  if (!usableFileName(name)) return kErrBadFileName;
  // No O_TRUNC: the records already in the file stay.
  const int fd = ::open(resolve(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errorFromErrno(errno);
  out = std::make_unique<DiskRecords>(fd);
  return kOk;
}

bool DiskFiles::exists(std::string_view name) {
  if (!usableFileName(name)) return false;
  struct stat st{};
  return ::stat(resolve(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int DiskFiles::listNames(std::vector<std::string>& out) {
  out.clear();
  DIR* d = ::opendir(dir_.c_str());
  if (d == nullptr) return errorFromErrno(errno);
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st{};
    // Keeps regular files, which also leaves out "." and "..". An entry gone since readdir() is
    // skipped.
    if (::stat((dir_ + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(name);
  }
  ::closedir(d);
  return kOk;
}

int DiskFiles::length(std::string_view name, int64_t& bytes) {
  bytes = 0;
  if (!usableFileName(name)) return kErrBadFileName;
  struct stat st{};
  if (::stat(resolve(name).c_str(), &st) != 0) return errorFromErrno(errno);
  bytes = static_cast<int64_t>(st.st_size);
  return kOk;
}

int DiskFiles::remove(std::string_view name) {
  if (!usableFileName(name)) return kErrBadFileName;
  return ::unlink(resolve(name).c_str()) == 0 ? kOk : errorFromErrno(errno);
}

int DiskFiles::rename(std::string_view from, std::string_view to) {
  const int err = renameUnsynced(from, to);
  return err != kOk ? err : syncDirectoryAt(dir_);
}

int DiskFiles::renameUnsynced(std::string_view from, std::string_view to) {
  if (!usableFileName(from) || !usableFileName(to)) return kErrBadFileName;
  const std::string src = resolve(from);
  const std::string dst = resolve(to);
  // The target is resolved too, so renaming onto KVT.LOG replaces an existing kvt.log instead of
  // adding a second spelling.
  if (::rename(src.c_str(), dst.c_str()) != 0) return errorFromErrno(errno);
  return kOk;
}

int DiskFiles::syncDirectory() { return syncDirectoryAt(dir_); }

// Holds for the whole process, not for one file.
void ignoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace kvt
