/*
 * Keeps a directory as a map from file name to a shared Node holding the bytes. The functions that
 * take a program's name first check it, then resolve it through find(), and the opening ones hand
 * the Node to a writer or a record file. Since the handles share that Node, a write through one is
 * seen at once by the others, and removing or renaming the map entry leaves them working. Erasing
 * an entry needs lastFound_ cleared first, as it may hold an iterator to that entry.
 */
#include "platform/memory_files.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"
#include "platform/file_names.h"

namespace kvt {
namespace {

using Node = MemoryFiles::Node;

// Writes bytes at offset at, the file growing as needed.
void writeAt(std::string& file, size_t at, std::string_view bytes) {
  // A log or a text grows line by line: room for a few lines at once
  // instead of a new buffer at every doubling from a few bytes up.
  constexpr size_t kFirstRoom = 512;
  // The room asked for is the largest of three: with a capacity of 512, a write ending at 513
  // reserves 1024, while one ending at 5000 reserves 5000 at once.
  if (file.capacity() < at + bytes.size()) file.reserve(std::max({at + bytes.size(), 2 * file.capacity(), kFirstRoom}));
  // Bytes between the old end and at become zeros: record 3 written to an empty file starts at 256
  // and leaves records 1 and 2 blank. A write inside the file skips this and keeps the tail.
  if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
  std::memcpy(file.data() + at, bytes.data(), bytes.size());
}

class MemoryWriter : public FileWriter {
 public:
  // Create mode writes from the start on, as a truncating open does;
  // Append always at the end, whoever else writes to the file.
  MemoryWriter(std::shared_ptr<Node> node, bool append) : node_(std::move(node)), append_(append) {}
  int write(std::string_view bytes) override {
    // An empty node_ is the closed state, so no separate flag is kept.
    if (!node_) return kErrBadFileNumber;
    std::string& file = node_->bytes;
    // In append mode the end is looked up at each write, so bytes added meanwhile by another
    // handle are kept. A Create writer goes on from its own offset and may overwrite them.
    const size_t at = append_ ? file.size() : offset_;
    writeAt(file, at, bytes);
    offset_ = at + bytes.size();
    return kOk;
  }
  int sync() override { return node_ ? kOk : kErrBadFileNumber; }
  int close() override {
    // Drops this handle's share of the bytes; they are freed here if the name is gone and no other
    // handle is left. A second close does nothing and still gives kOk.
    node_.reset();
    return kOk;
  }

 private:
  std::shared_ptr<Node> node_;
  bool append_;
  size_t offset_ = 0;
};

class MemoryRecords : public RecordFile {
 public:
  explicit MemoryRecords(std::shared_ptr<Node> node) : node_(std::move(node)) {}
  int read(int number, Record& out) override {
    // Cleared before any check, so a failed read also leaves zeros and not the caller's old bytes.
    out.fill(0);
    if (!node_) return kErrBadFileNumber;
    if (number < 1) return kErrBadRecordNumber;
    // Record numbers start at 1, so record 2 is at byte 128. The check above must come first: 0 or
    // a negative number would turn into a huge offset.
    const size_t at = static_cast<size_t>(number - 1) * kRecordSize;
    const std::string& file = node_->bytes;
    // A short last record is copied as far as it goes: in a file of 130 bytes record 2 gets 2
    // bytes and keeps 126 zeros. Past the end nothing is copied.
    if (at < file.size()) std::memcpy(out.data(), file.data() + at, std::min(kRecordSize, file.size() - at));
    return kOk;
  }
  int write(int number, const Record& data) override {
    if (!node_) return kErrBadFileNumber;
    if (number < 1) return kErrBadRecordNumber;
    const size_t at = static_cast<size_t>(number - 1) * kRecordSize;
    writeAt(node_->bytes, at, std::string_view(reinterpret_cast<const char*>(data.data()), kRecordSize));
    return kOk;
  }
  int sync() override { return node_ ? kOk : kErrBadFileNumber; }
  int close() override {
    node_.reset();
    return kOk;
  }

 private:
  std::shared_ptr<Node> node_;
};

}  // namespace

MemoryFiles::Directory::const_iterator MemoryFiles::find(std::string_view name) const {
  const std::string_view wanted = withoutTrailingBlanks(name);
  // The shortcut compares the key exactly, so a name in another case goes on to the map lookup.
  if (lastFound_.at && (*lastFound_.at)->first == wanted) return *lastFound_.at;
  const auto exact = files_.find(wanted);
  if (exact != files_.end()) {
    lastFound_.at = exact;
    return exact;
  }
  // This match is not remembered: put() may later add the exact name, which must then win over it.
  return std::find_if(files_.begin(), files_.end(), [&](const auto& e) { return sameFileName(e.first, wanted); });
}

int MemoryFiles::openText(std::string_view name, std::unique_ptr<TextReader>& out) {
  out.reset();
  if (!usableFileName(name)) return kErrBadFileName;
  const auto it = find(name);
  if (it == files_.end()) return kErrFileNotFound;
  out = std::make_unique<TextReader>(it->second->bytes);
  return kOk;
}

int MemoryFiles::openWrite(std::string_view name, Mode mode, std::unique_ptr<FileWriter>& out) {
  out.reset();
  if (!usableFileName(name)) return kErrBadFileName;
  auto it = find(name);
  // The new entry gets the caller's spelling, trimmed; an existing file keeps the name it has.
  if (it == files_.end()) it = files_.emplace(trimmedFileName(name), std::make_shared<Node>()).first;
  // Empties the shared bytes in place, so handles already open on the file see it truncated too.
  if (mode == Mode::Create) it->second->bytes.clear();
  out = std::make_unique<MemoryWriter>(it->second, mode == Mode::Append);
  return kOk;
}

int MemoryFiles::openRecords(std::string_view name, std::unique_ptr<RecordFile>& out) {
  out.reset();
  if (!usableFileName(name)) return kErrBadFileName;
  auto it = find(name);
  if (it == files_.end()) it = files_.emplace(trimmedFileName(name), std::make_shared<Node>()).first;
  out = std::make_unique<MemoryRecords>(it->second);
  return kOk;
}

int MemoryFiles::appendThrough(std::string_view name, std::string_view bytes, AppendGate* gate) {
  if (!usableFileName(name)) return kErrBadFileName;
  auto it = find(name);
  if (it == files_.end()) it = files_.emplace(trimmedFileName(name), std::make_shared<Node>()).first;
  // The gate is asked after the file exists, so a refused append to a new name leaves an empty
  // file behind. The gate's error goes back unchanged, and wrote() follows only when the bytes are
  // in.
  if (gate != nullptr) {
    if (const int err = gate->beforeWrite(bytes.size())) return err;
  }
  std::string& file = it->second->bytes;
  writeAt(file, file.size(), bytes);
  if (gate != nullptr) gate->wrote(bytes.size());
  return kOk;
}

bool MemoryFiles::exists(std::string_view name) { return usableFileName(name) && find(name) != files_.end(); }

int MemoryFiles::length(std::string_view name, int64_t& bytes) {
  // Set before the checks, so a failure leaves 0.
  bytes = 0;
  if (!usableFileName(name)) return kErrBadFileName;
  const auto it = find(name);
  if (it == files_.end()) return kErrFileNotFound;
  bytes = static_cast<int64_t>(it->second->bytes.size());
  return kOk;
}

int MemoryFiles::remove(std::string_view name) {
  if (!usableFileName(name)) return kErrBadFileName;
  const auto it = find(name);
  if (it == files_.end()) return kErrFileNotFound;
  lastFound_.at.reset();
  files_.erase(it);
  return kOk;
}

int MemoryFiles::rename(std::string_view from, std::string_view to) {
  if (!usableFileName(from) || !usableFileName(to)) return kErrBadFileName;
  const auto src = find(from);
  if (src == files_.end()) return kErrFileNotFound;
  // The target keeps the name of a file it replaces, as a rename onto an
  // existing path does; a file renamed onto itself stays as it is.
  const auto dst = find(to);
  if (dst == src) return kOk;
  // Copied out before the map changes. With msg5.old present, renaming MSG5.DAT to MSG5.OLD ends
  // under the key msg5.old.
  const std::string target = dst != files_.end() ? dst->first : trimmedFileName(to);
  std::shared_ptr<Node> node = src->second;
  lastFound_.at.reset();
  files_.erase(src);
  // The replaced file's Node loses its name here, but handles open on it keep writing to it, apart
  // from the renamed one.
  files_[target] = std::move(node);
  return kOk;
}

void MemoryFiles::put(std::string_view name, std::string bytes) {
  // The key made only for a new file: set-up puts the same files again.
  auto it = files_.find(name);
  if (it == files_.end()) it = files_.emplace(std::string(name), nullptr).first;
  // An existing Node is kept and gets new bytes, so open handles see the replacement.
  if (!it->second) it->second = std::make_shared<Node>();
  it->second->bytes = std::move(bytes);
}

std::string MemoryFiles::contents(std::string_view name) const {
  const auto it = find(name);
  return it == files_.end() ? std::string() : it->second->bytes;
}

std::string_view MemoryFiles::view(std::string_view name) const {
  const auto it = find(name);
  return it == files_.end() ? std::string_view() : std::string_view(it->second->bytes);
}

std::string MemoryFiles::take(std::string_view name) {
  const auto it = find(name);
  if (it == files_.end()) return std::string();
  // Writers and record files still open on it see an empty file.
  std::string bytes = std::move(it->second->bytes);
  // A moved-from string has unspecified contents; clearing it is what makes the open handles see
  // an empty file.
  it->second->bytes.clear();
  lastFound_.at.reset();
  files_.erase(it);
  return bytes;
}

std::vector<std::string> MemoryFiles::names() const {
  std::vector<std::string> out;
  out.reserve(files_.size());
  for (const auto& e : files_) out.push_back(e.first);
  return out;
}

int MemoryFiles::listNames(std::vector<std::string>& out) {
  out = names();
  return 0;
}

}  // namespace kvt
