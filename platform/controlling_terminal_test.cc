#include "platform/controlling_terminal.h"

#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/temp_dir.h"

namespace kvt {
namespace {

// A made-up process table: each process's stat line as the kernel writes it.
void addProcess(const TempDir& proc, const std::string& pid, const std::string& stat) {
  std::filesystem::create_directories(proc.path() + "/" + pid);
  proc.write(pid + "/stat", stat);
}

TEST(ControllingTerminal, FoundByTtyNrWhateverTheCommandName) {
  TempDir proc;
  // /dev/pts/3 (136, 3) as tty_nr 34819; /dev/pts/300 (136, 300): minor
  // bits above 255 go to bits 20-31.
  addProcess(proc, "100", "100 (bash) S 99 100 100 34819 100 4194560 0 0\n");
  addProcess(proc, "200", "200 (a) b (c)) S 1 200 200 0 -1 4194560\n");  // no terminal, an odd name
  addProcess(proc, "300", "300 (tmux: server) S 1 300 300 " + std::to_string((136 << 8) | 44 | (1 << 20)) + " -1\n");
  addProcess(proc, "self", "1 (init) S 0 1 1 34820 1\n");  // not a pid: skipped
  proc.write("version", "not a process");

  EXPECT_TRUE(isControllingTerminal(makedev(136, 3), proc.path()));
  EXPECT_TRUE(isControllingTerminal(makedev(136, 300), proc.path()));
  EXPECT_FALSE(isControllingTerminal(makedev(136, 4), proc.path()));
  EXPECT_FALSE(isControllingTerminal(makedev(136, 44), proc.path()));
  EXPECT_FALSE(isControllingTerminal(makedev(0, 0), proc.path()));
  EXPECT_FALSE(isControllingTerminal(makedev(136, 3), proc.path() + "/none"));  // no table: cannot tell
}

}  // namespace
}  // namespace kvt
