// End-to-end: the real kvt working on a small tmpfs that fills up while a
// call reads its messages; then the space is freed and the next call to the
// same BBS fetches what could not be stored. The simulator's logs and the
// fake clock's file stay outside the tmpfs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "core/error_places.h"
#include "store/message_index.h"
#include "tools/e2e/harness.h"

namespace e2e {
namespace {

int count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// Free pages of the file system that holds dir, -1 when it cannot be asked.
long freePages(const std::string& dir) {
  struct statvfs s {};
  if (::statvfs(dir.c_str(), &s) != 0) return -1;
  return static_cast<long>(s.f_bavail * s.f_frsize / static_cast<unsigned long>(::sysconf(_SC_PAGESIZE)));
}

// Writes file until the file system is full, then gives back all but
// `pages` of what it took. tmpfs hands out whole pages: a file that has one
// keeps room for small appends, while a new file cannot hold a byte once no
// page is free. Returns the free pages left, -1 on a failure other than a
// full disk.
long fillLeaving(const std::string& file, long pages) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::string chunk(static_cast<size_t>(page), 'F');
  off_t written = 0;
  int err = 0;
  for (;;) {
    const ssize_t n = ::write(fd, chunk.data(), chunk.size());
    if (n > 0) written += n;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
  }
  const off_t keep = std::max<off_t>(0, (written / page - pages) * page);
  const bool ok = err == ENOSPC && ::ftruncate(fd, keep) == 0;
  ::close(fd);
  return ok ? freePages(std::filesystem::path(file).parent_path().string()) : -1;
}

std::string row(const std::string& screen, int number) {
  std::stringstream ss(screen);
  std::string line;
  for (int i = 0; i < number && std::getline(ss, line);) ++i;
  return line;
}

// KVT.ERR lines of one error place.
int errorsAt(const std::string& err, int place) {
  char field[16];
  std::snprintf(field, sizeof field, " IN RIGA %5d ", place);
  return count(err, field);
}

// The simulator's built-in list, newest first, as the station stores each
// read: local numbers 2, 3, 4 in the order the list gives them.
struct Listed {
  int local;
  std::string bbsNumber;
  std::vector<std::string> text;  // from its first header line on
};
const std::vector<Listed> kListed{
    {2, "10231",
     {"From    : I2KFX", "To      : SAT@WW", "Date    : 0310/1230", "Msg #   : 10231",
      "Subject : Passaggi AO-7 e AO-27 della settimana e altre notizie", "", "Passaggi su Milano (ora locale):",
      "AO-7   lun 10:12  mar 11:05  mer 09:58", "AO-27  lun 18:40  mar 19:33",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one long line in two pieces
      "Frequenze: downlink 145.975 FM, uplink 435.795 FM, riga lunga che supera di molto gli ottanta caratteri "
      "per vedere che cosa succede",
      "73 de I2KFX"}},
    {3, "1024",
     {"From    : IK2XYZ", "To      : ALL@ITA", "Date    : 0309/1800", "Msg #   : 1024",
      "Subject : Riunione di sezione ARI Milano", "", "Venerdi' 15 alle 21 riunione di sezione.",
      "All'ordine del giorno: contest di marzo, nuovo ponte.", "", "Perch\x8a non venite anche voi? Siete tutti invitati.",
      "IK2XYZ, segretario"}},
    {4, "987",
     {"From    : IW2ABC", "To      : IW2XYZ", "Date    : 0308/0915", "Msg #   : 987", "Subject : Sked domenica 144.800",
      "", "Ciao Marco,", "confermo lo sked di domenica alle 10 su 144.800.", "73 Franco"}}};

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

class DiskFullEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fileExists(TMUX_PROGRAM)) GTEST_SKIP() << "tmux is missing (make deps installs it)";
    if (!fileExists(FAKETIME_LIBRARY)) GTEST_SKIP() << "libfaketime is missing (make deps installs it)";
    const int err = rig.mountStationTmpfs("256k");
    if (err == EPERM || err == EACCES)
      GTEST_SKIP() << "mounting a tmpfs is not permitted here (run as root or with CAP_SYS_ADMIN): "
                   << std::strerror(err);
    if (err == ENODEV) GTEST_SKIP() << "this kernel has no tmpfs";
    ASSERT_EQ(err, 0) << "mount: " << std::strerror(err);
    rig.writeConfig();
    rig.writeSchedule("IW2BSR", "", "3000", "FBB");
    rig.writeHelp();
  }
  // Unmounted even when the test failed: kvt ends first, its working
  // directory being the mount.
  void TearDown() override { rig.unmountStation(); }

  std::string file(const std::string& name) const { return readFile(rig.stationPath(name)); }
  std::vector<kvt::IndexRecord> index() const { return readIndex(rig.stationPath("KVT.MES")); }
  bool batchClosed() const {
    const auto idx = index();
    return !idx.empty() && idx[0].dirtyFlag == "0";
  }
  Rig rig;
};

TEST_F(DiskFullEndToEnd, TextsThatDidNotFitAreNotLiveAndTheNextCallFetchesThem) {
  // The BBS sends 100 characters a second, so the list's other lines and
  // the first text are still on their way when the disk is filled.
  ASSERT_TRUE(rig.startSim({"--rate", "0", "--connect-delay", "300", "--cps", "100"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:50"));
  // The list has begun: its first line made the waiting file.
  ASSERT_TRUE(waitFor([&] { return fileExists(rig.stationPath("RFIW2BSR")); }, 60)) << rig.screenDump();
  // No page left: the files that have one (the index, the logs, the waiting
  // file) keep room for their small writes; no text can be stored.
  const std::string filler = rig.stationPath("FILLER.BIN");
  ASSERT_EQ(fillLeaving(filler, 0), 0);
  int64_t firstText = 0;
  if (fileExists(rig.stationPath("MSG2.DAT"))) firstText = static_cast<int64_t>(std::filesystem::file_size(rig.stationPath("MSG2.DAT")));
  ASSERT_EQ(firstText, 0) << "the first text began before the disk was full";
  const std::string errBefore = file("KVT.ERR");

  ASSERT_TRUE(rig.waitSimLog("bbs closes the link", 90)) << rig.screenDump();
  ASSERT_TRUE(waitFor([&] { return batchClosed(); }, 20)) << rig.screenDump();
  ASSERT_TRUE(waitFor([&] { return contains(file("KVT.LOG"), "*** DISCONNECTED"); }, 10)) << file("KVT.LOG");
  const std::string firstCall = rig.simLog();
  for (const Listed& m : kListed) EXPECT_TRUE(contains(firstCall, "read " + m.bbsNumber)) << firstCall;

  // Registered, but none live: no header points at an empty or cut text,
  // and no partial text is left behind.
  auto idx = index();
  ASSERT_EQ(idx.size(), 4u);
  for (const Listed& m : kListed) {
    SCOPED_TRACE("message " + std::to_string(m.local));
    EXPECT_EQ(idx[static_cast<size_t>(m.local - 1)].status, "D");
    EXPECT_FALSE(fileExists(rig.stationPath(kvt::messageFileName(m.local))));
  }
  // They wait for the next call to IW2BSR, in the order listed.
  const auto waiting = readLines(rig.stationPath("RFIW2BSR"));
  ASSERT_EQ(waiting.size(), 3u) << file("RFIW2BSR");
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(waiting[i].rfind(std::to_string(kListed[i].local) + ":", 0), 0u) << waiting[i];

  // One KVT.ERR line per text that could not be stored, not one per line
  // received; nothing else but the waiting file's rewrite at the bye.
  const std::string err = file("KVT.ERR");
  ASSERT_EQ(err.rfind(errBefore, 0), 0u);
  const std::string newErr = err.substr(errBefore.size());
  EXPECT_EQ(count(newErr, "ERRORE  61 "), count(newErr, "\r\n")) << newErr;
  EXPECT_EQ(errorsAt(newErr, kvt::place::kCreateMessageFile) + errorsAt(newErr, kvt::place::kWriteMessageLine), 3)
      << newErr;
  EXPECT_LE(count(newErr, "\r\n"), 4) << newErr;

  // The operator sees it on row 24.
  ASSERT_TRUE(waitFor([&] { return contains(row(rig.screen(), 24), "Disco pieno"); }, 10)) << rig.screenDump();
  EXPECT_TRUE(contains(row(rig.screen(), 24), "Disco pieno: messaggi non salvati")) << rig.screenDump();

  // The disk is freed; the notice stays until a text is stored whole, so
  // it is still there shortly before the next call, an hour later (the
  // clock is on row 22).
  ASSERT_EQ(::unlink(filler.c_str()), 0);
  rig.moveClock("@2024-03-10 11:29:52");
  std::string idle;
  ASSERT_TRUE(waitFor([&] { return contains(row(idle = rig.screen(), 22), " 11:29:5"); }, 20)) << rig.screenDump();
  EXPECT_TRUE(contains(row(idle, 24), "Disco pieno: messaggi non salvati")) << idle;

  // The BBS lists nothing new; the three waiting messages are asked for
  // again, in the order listed, and stored.
  ASSERT_TRUE(waitFor([&] { return count(rig.simLog(), "bbs closes the link") == 2; }, 90)) << rig.screenDump();
  ASSERT_TRUE(waitFor([&] { return batchClosed() && !fileExists(rig.stationPath("RFIW2BSR")); }, 20))
      << rig.screenDump() << file("RFIW2BSR");
  const std::string secondCall = rig.simLog().substr(firstCall.size());
  size_t at = 0;
  for (const Listed& m : kListed) {
    const size_t found = secondCall.find("read " + m.bbsNumber + "\n", at);
    EXPECT_NE(found, std::string::npos) << m.bbsNumber << " after offset " << at << "\n" << secondCall;
    if (found != std::string::npos) at = found;
  }
  EXPECT_FALSE(contains(secondCall, "unknown")) << secondCall;

  // Each stored once, under the number it was listed with, its text whole.
  idx = index();
  ASSERT_EQ(idx.size(), 4u);
  EXPECT_EQ(kvt::lastNumberOf(idx[0]), 4);
  for (const Listed& m : kListed) {
    SCOPED_TRACE("message " + std::to_string(m.local));
    EXPECT_NE(idx[static_cast<size_t>(m.local - 1)].status, "D");
    // Whole and once: from its first header line to its last body line
    // (the first text of a call begins with an empty line).
    const std::string text = file(kvt::messageFileName(m.local));
    const size_t from = text.find("From    : ");
    ASSERT_NE(from, std::string::npos) << text;
    EXPECT_EQ(text.substr(from), crlfLines(m.text));
  }
  EXPECT_EQ(file("KVT.ERR"), err) << "nothing failed in the second call";
  EXPECT_TRUE(waitFor([&] { return !contains(row(rig.screen(), 24), "Disco pieno"); }, 10)) << rig.screenDump();

  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10)) << rig.screenDump();
}

}  // namespace
}  // namespace e2e
