#include "platform/controlling_terminal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace kvt {
namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// tty_nr as the kernel writes it: minor bits 0-7 and 20-31, major 8-19.
dev_t decodeTtyNr(unsigned long long nr) {
  const auto major = static_cast<unsigned int>((nr >> 8) & 0xfff);
  const auto minor = static_cast<unsigned int>((nr & 0xff) | ((nr >> 12) & 0xfff00));
  return makedev(major, minor);
}

// The tty_nr field of one stat line, or 0 (none) when it cannot be read.
// The command name in parentheses may hold blanks and parentheses itself:
// the fields are counted from the last ")".
unsigned long long ttyNrOf(std::string_view stat) {
  const size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return 0;
  std::string_view rest = stat.substr(close + 1);
  // After ")": state, ppid, pgrp, session, tty_nr.
  for (int field = 0; field < 5; ++field) {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return 0;
    rest.remove_prefix(start);
    const size_t end = std::min(rest.find(' '), rest.size());
    if (field == 4) {
      const std::string number(rest.substr(0, end));
      return std::strtoull(number.c_str(), nullptr, 10);
    }
    rest.remove_prefix(end);
  }
  return 0;
}

bool isPid(const char* name) {
  if (*name == '\0') return false;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

}  // namespace

bool isControllingTerminal(dev_t device, const std::string& procDir) {
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(procDir.c_str()));
  if (!dir) return false;
  std::array<char, 1024> buffer{};
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!isPid(entry->d_name)) continue;
    const std::string path = procDir + "/" + entry->d_name + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // a process that ended meanwhile
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    if (n <= 0) continue;
    const unsigned long long nr = ttyNrOf(std::string_view(buffer.data(), static_cast<size_t>(n)));
    if (nr != 0 && decodeTtyNr(nr) == device) return true;
  }
  return false;
}

}  // namespace kvt
