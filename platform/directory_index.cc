/*
 * Matches names without regard to case through a map from the upper-cased name to the spellings on
 * disk. The first find sets up an inotify watch and reads the directory; later ones apply the
 * waiting notices to the map before looking in it. If the watch cannot be had, or the directory
 * goes away, find goes to the disk at every call instead, and the watch is not tried again because
 * triedWatch_ stays set.
 */
#include "platform/directory_index.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kvt {
namespace {

constexpr uint32_t kNoticeMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

bool isDotName(const char* n) { return std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0; }

}  // namespace

DirectoryIndex::DirectoryIndex(std::string directory) : dir_(std::move(directory)) {}

DirectoryIndex::~DirectoryIndex() { stopWatching(); }

std::optional<std::string> DirectoryIndex::find(std::string_view wanted) {
  if (!triedWatch_) startWatching();
  if (!watching()) return findByScan(wanted);
  applyNotices();
  // Applying the notices may have ended the watch and emptied the map, which would then miss files
  // that exist.
  if (!watching()) return findByScan(wanted);
  const auto it = names_.find(upper(wanted));
  if (it == names_.end() || it->second.empty()) return std::nullopt;
  const auto& stored = it->second;
  if (std::find(stored.begin(), stored.end(), wanted) != stored.end()) return std::string(wanted);
  return stored.front();
}

// The watch comes first and the reading second: a change made between the
// two is both read and noticed, and applying its notice again is harmless.
void DirectoryIndex::startWatching() {
  triedWatch_ = true;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  if (::inotify_add_watch(fd, dir_.c_str(), kNoticeMask) < 0) {
    ::close(fd);
    return;
  }
  watchFd_ = fd;
  scan();
}

void DirectoryIndex::stopWatching() {
  if (watchFd_ >= 0) ::close(watchFd_);
  watchFd_ = -1;
  names_.clear();
}

void DirectoryIndex::scan() {
  ++scans_;
  names_.clear();
  DIR* d = ::opendir(dir_.c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    if (!isDotName(e->d_name)) add(e->d_name);
  }
  ::closedir(d);
}

void DirectoryIndex::applyNotices() {
  // Events are read in place, so the buffer needs their alignment.
  alignas(inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = ::read(watchFd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EAGAIN: nothing new
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      // Moved on first, so that each continue below reaches the next event; len includes the zero
      // bytes padding the name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      const std::string name = ev->len > 0 ? std::string(ev->name) : std::string();
      if (ev->mask & IN_Q_OVERFLOW) {
        // Notices were lost: only a fresh reading is sure.
        scan();
        continue;
      }
      if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        // The directory itself went away or moved: nothing to keep.
        stopWatching();
        // watchFd_ is -1 from here on, so neither the rest of the buffer nor another read is of
        // use.
        return;
      }
      if (name.empty()) continue;
      if (ev->mask & (IN_CREATE | IN_MOVED_TO)) add(name);
      if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) drop(name);
    }
  }
}

void DirectoryIndex::add(const std::string& name) {
  auto& stored = names_[upper(name)];
  if (std::find(stored.begin(), stored.end(), name) == stored.end()) stored.push_back(name);
}

// Only this exact spelling goes: with kvt.log and KVT.LOG under one key, dropping KVT.LOG leaves
// kvt.log to be found.
void DirectoryIndex::drop(const std::string& name) {
  const auto it = names_.find(upper(name));
  if (it == names_.end()) return;
  auto& stored = it->second;
  stored.erase(std::remove(stored.begin(), stored.end(), name), stored.end());
  if (stored.empty()) names_.erase(it);
}

// An exact name that stat finds costs no reading of the directory. Otherwise the first name
// differing only in case is kept while the loop goes on, since an exact one may still follow, such
// as a link whose target is gone.
std::optional<std::string> DirectoryIndex::findByScan(std::string_view wanted) {
  struct stat st{};
  const std::string exact = dir_ + "/" + std::string(wanted);
  if (::stat(exact.c_str(), &st) == 0) return std::string(wanted);
  ++scans_;
  DIR* d = ::opendir(dir_.c_str());
  if (d == nullptr) return std::nullopt;
  const std::string key = upper(wanted);
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (isDotName(e->d_name)) continue;
    if (wanted == e->d_name) {
      found = e->d_name;
      break;
    }
    if (!found && upper(e->d_name) == key) found = e->d_name;
  }
  ::closedir(d);
  return found;
}

}  // namespace kvt
