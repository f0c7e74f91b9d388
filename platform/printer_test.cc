/*
 * Checks both ways a printer from makePrinter can write: appending to the spool file when no
 * device opens, and sending bytes to a device that does. A pseudo-terminal plays the device, so
 * the test can read back from its master side what was printed.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/faulty_files.h"
#include "platform/temp_dir.h"

namespace kvt {
namespace {

TEST(Printer, WithoutADeviceLinesGoToTheSpoolFile) {
  TempDir dir;
  DiskFiles files(dir.path());
  // This path cannot be opened, so the choice falls through to the spool file.
  auto printer = makePrinter(files, {dir.path() + "/no-such-lp"});
  ASSERT_EQ(printer->write("Da: IW2BSR\r\n"), kOk);
  // The spool file is opened anew for each write, so this must add to the first piece.
  ASSERT_EQ(printer->write("testo\r\n\f"), kOk);
  EXPECT_EQ(dir.read("KVT.PRN"), "Da: IW2BSR\r\ntesto\r\n\f");
}

TEST(Printer, SpoolFailuresComeBackAsErrorNumbers) {
  TempDir dir;
  DiskFiles disk(dir.path());
  FaultyFiles files(disk);
  auto printer = makePrinter(files, {});
  files.diskFullAfter(4);
  EXPECT_EQ(printer->write("riga lunga\r\n"), kErrDiskFull);
  // Clears the full disk, so that the next error can come only from the append open.
  files.heal();
  files.failAppend(kSpoolFile, kErrPermissionDenied);
  EXPECT_EQ(printer->write("x"), kErrPermissionDenied);
  EXPECT_EQ(dir.read("KVT.PRN"), "");
}

TEST(Printer, ADeviceThatOpensIsUsedAndGetsTheExactBytes) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  // Keep the slave raw so the bytes arrive as written.
  const int keep = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  ::tcgetattr(keep, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(keep, TCSANOW, &tio);

  TempDir dir;
  DiskFiles files(dir.path());
  // The missing path is skipped and the second one is used.
  auto printer = makePrinter(files, {dir.path() + "/missing", slave});
  ASSERT_EQ(printer->write("riga\r\n\f"), kOk);
  std::string got;
  // The 7 bytes may arrive in several reads. The poll gives up after 3 seconds, so lost output
  // fails the comparison below and does not hang the test.
  while (got.size() < 7) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 3000) <= 0) break;
    char buf[64];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "riga\r\n\f");
  EXPECT_FALSE(dir.exists("KVT.PRN"));
  ::close(keep);
  ::close(master);
  // The device is gone now: an error number, not a crash or a hang.
  EXPECT_NE(printer->write("x"), kOk);
}

}  // namespace
}  // namespace kvt
