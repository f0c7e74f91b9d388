// The names of the working directory, upper-cased, for matching names
// without regard to case. The directory is read once; after that the
// kernel's change notices (inotify) keep the index current, whoever makes
// the change: this program through the files seam or the operator behind
// its back. Where notices cannot be had, every lookup reads the directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvt {

class DirectoryIndex {
 public:
  explicit DirectoryIndex(std::string directory);
  ~DirectoryIndex();
  DirectoryIndex(const DirectoryIndex&) = delete;
  DirectoryIndex& operator=(const DirectoryIndex&) = delete;

  // The name as it is in the directory: the one written exactly so when it
  // exists, otherwise one that differs from it only in case.
  std::optional<std::string> find(std::string_view wanted);
  // True while the index is kept by change notices (false: lookups read
  // the directory).
  bool watching() const { return watchFd_ >= 0; }
  // How many times the whole directory has been read.
  int scans() const { return scans_; }

 private:
  void startWatching();
  void stopWatching();
  void scan();
  void applyNotices();
  void add(const std::string& name);
  void drop(const std::string& name);
  std::optional<std::string> findByScan(std::string_view wanted);

  std::string dir_;
  int watchFd_ = -1;
  bool triedWatch_ = false;
  int scans_ = 0;
  std::unordered_map<std::string, std::vector<std::string>> names_;  // upper case -> as stored
};

}  // namespace kvt
