// A working directory held in memory, for fuzz targets and tests that run
// many thousands of stations a second. It behaves as DiskFiles does: names
// matched without regard to case and without trailing blanks, a new file
// named as the program gives it, records of 128 bytes read as zeros past the
// end, writers and record files that keep their file after it is removed or
// renamed, and the same error numbers. It never fails on its own; wrap it
// in a FaultyFiles for a full disk or a failing write.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kvt {

class MemoryFiles : public Files {
 public:
  int openText(std::string_view name, std::unique_ptr<TextReader>& out) override;
  int openWrite(std::string_view name, Mode mode, std::unique_ptr<FileWriter>& out) override;
  int openRecords(std::string_view name, std::unique_ptr<RecordFile>& out) override;
  bool exists(std::string_view name) override;
  int listNames(std::vector<std::string>& out) override;
  int length(std::string_view name, int64_t& bytes) override;
  int remove(std::string_view name) override;
  int rename(std::string_view from, std::string_view to) override;
  int appendThrough(std::string_view name, std::string_view bytes, AppendGate* gate) override;

  // For the test's side of the directory, as a file put there by hand:
  // put() makes or replaces the file of exactly that name, contents() gives
  // the bytes of the file the name resolves to ("" when there is none).
  void put(std::string_view name, std::string bytes);
  std::string contents(std::string_view name) const;
  // The same bytes without a copy, valid until the directory or the file
  // next changes.
  std::string_view view(std::string_view name) const;
  // Removes the file the name resolves to and gives its bytes, buffer and
  // all ("" when there is none): a fuzz target hands a large file's buffer
  // from one input to the next instead of allocating it again.
  std::string take(std::string_view name);
  // Every file's name, sorted.
  std::vector<std::string> names() const;

  // The bytes of one file, shared with the writers and record files open
  // on it so that they outlive its name.
  struct Node {
    std::string bytes;
  };

 private:
  using Directory = std::map<std::string, std::shared_ptr<Node>, std::less<>>;
  // The entry a name resolves to: the exact name, else the first that
  // matches without regard to case; end() when there is none.
  Directory::const_iterator find(std::string_view name) const;

  Directory files_;
  // The entry the last exact lookup found: a log is appended to line after
  // line. An exact match stays the answer whatever is added, so only an
  // erase clears it.
  // A copy or a move starts without it: its iterator is into this map.
  struct LastFound {
    std::optional<Directory::const_iterator> at;
    LastFound() = default;
    LastFound(const LastFound&) {}
    LastFound& operator=(const LastFound&) {
      at.reset();
      return *this;
    }
  };
  mutable LastFound lastFound_;
};

}  // namespace kvt
