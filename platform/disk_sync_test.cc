// What DiskFiles syncs, seen at the system call: the power-cut model of the
// other tests (power_cut_files.h) takes these as given, so each is checked
// here against the fsync calls the real directory makes.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/temp_dir.h"

namespace {

// The paths fsync was called on, in order, while a test watches. A test
// binary's own fsync stands in front of the C library's for every caller
// linked into it; it syncs as the real one does.
std::vector<std::string>& syncedPaths() {
  static std::vector<std::string> paths;
  return paths;
}

std::string pathOf(int fd) {
  char buf[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

extern "C" int fsync(int fd) {
  syncedPaths().push_back(pathOf(fd));
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace kvt {
namespace {

struct DiskSync : ::testing::Test {
  TempDir dir;
  DiskFiles disk{dir.path()};
  std::string file(const std::string& name) const { return pathOf(dirFd) + "/" + name; }
  std::string directory() const { return pathOf(dirFd); }
  std::vector<std::string> watch(const std::function<void()>& step) {
    syncedPaths().clear();
    step();
    std::vector<std::string> out = syncedPaths();
    syncedPaths().clear();
    return out;
  }
  DiskSync() : dirFd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~DiskSync() override { ::close(dirFd); }
  int dirFd;
};

TEST_F(DiskSync, ANewFilesFirstSyncSyncsItsDirectoryToo) {
  std::unique_ptr<FileWriter> w;
  ASSERT_EQ(disk.openWrite("NEW.TXT", Files::Mode::Create, w), kOk);
  ASSERT_EQ(w->write("uno"), kOk);
  EXPECT_EQ(watch([&] { ASSERT_EQ(w->sync(), kOk); }), (std::vector<std::string>{file("NEW.TXT"), directory()}));
  EXPECT_EQ(watch([&] { ASSERT_EQ(w->sync(), kOk); }), std::vector<std::string>{file("NEW.TXT")});
}

TEST_F(DiskSync, AnOldFilesSyncIsTheFileAlone) {
  dir.write("OLD.TXT", "x");
  std::unique_ptr<FileWriter> w;
  ASSERT_EQ(disk.openWrite("OLD.TXT", Files::Mode::Append, w), kOk);
  EXPECT_EQ(watch([&] { ASSERT_EQ(w->sync(), kOk); }), std::vector<std::string>{file("OLD.TXT")});
  std::unique_ptr<RecordFile> r;
  ASSERT_EQ(disk.openRecords("OLD.TXT", r), kOk);
  EXPECT_EQ(watch([&] { ASSERT_EQ(r->sync(), kOk); }), std::vector<std::string>{file("OLD.TXT")});
}

TEST_F(DiskSync, RenameSyncsTheDirectoryAndRenameUnsyncedDoesNot) {
  dir.write("A", "a");
  dir.write("B", "b");
  EXPECT_EQ(watch([&] { ASSERT_EQ(disk.rename("A", "A2"), kOk); }), std::vector<std::string>{directory()});
  EXPECT_EQ(watch([&] { ASSERT_EQ(disk.renameUnsynced("B", "B2"), kOk); }), std::vector<std::string>{});
  EXPECT_EQ(watch([&] { ASSERT_EQ(disk.syncDirectory(), kOk); }), std::vector<std::string>{directory()});
}

}  // namespace
}  // namespace kvt
