/*
 * Drives requestTransfers with typed keys against a simulated desk and checks what is left in its
 * directory and on its screen. Each table row builds a fresh FaultyDesk, puts any earlier list in
 * place, types the keys, makes the call and compares the files by name, so no state passes from
 * row to row. One table covers the dialogue, another plants one disk error per row and expects the
 * old list to survive, and a last test reads the screen row by row.
 */
#include "desk/transfer_requests.h"

#include <gtest/gtest.h>

#include <functional>

#include "desk/test_kit.h"
#include "platform/errors.h"
#include "platform/faulty_files.h"

namespace kvt {
namespace {

using transfer_test::FaultyDesk;

// The dialogue driven by the keyboard, one case per row: the keys typed,
// the lists before and after ("-" = no such file).
TEST(TransferRequests, Dialogue) {
  struct Case {
    const char* name;
    const char* keys;
    const char* dfBefore;
    const char* dfAfter;
    const char* ufAfter;
  } cases[] = {
      {"lower-case d", "d\rFILE.TXT\r\r", "-", "FILE.TXT\r\n", "-"},
      {"a word beginning with u", "upload\r/pub/a.txt A.TXT\r\r", "-", "-", "/pub/a.txt A.TXT\r\n"},
      {"a word beginning with U", "Uno\rX\r\r", "-", "-", "X\r\n"},
      {"Enter alone touches nothing", "\r", "OLD\r\n", "OLD\r\n", "-"},
      {"another letter asks again", "x\rd\rF\r\r", "-", "F\r\n", "-"},
      {"two requests, then Enter: two lines", "d\rONE\rTWO LOCAL.TXT\r\r", "-", "ONE\r\nTWO LOCAL.TXT\r\n", "-"},
      {"Enter at the first request removes the earlier list", "d\r\r", "OLD\r\n", "-", "-"},
      {"a new list replaces the unserved one", "d\rNEW\r\r", "OLD1\r\nOLD2\r\n", "NEW\r\n", "-"},
      {"a comma is refused and asked again", "d\rA,B\rC\r\r", "-", "C\r\n", "-"},
      {"a quoted comma stays one request", "d\r\"A,B\"\r\r", "-", "\"A,B\"\r\n", "-"},
  };
  for (const Case& c : cases) {
    FaultyDesk f;
    // "-" leaves the file absent instead of writing a dash, so a row can tell no list from an
    // empty one; the lambda below uses the same mark for a file that is gone.
    if (std::string(c.dfBefore) != "-") f.dir.put("DFIW2BSR", c.dfBefore);
    f.keyboard.type(c.keys);
    requestTransfers(f.screen, f.keyboard, f.waiter, f.files, f.journal, f.notices, f.schedule, f.pending);
    auto file = [&](const char* name) { return f.dir.exists(name) ? f.dir.contents(name) : std::string("-"); };
    EXPECT_EQ(file("DFIW2BSR"), c.dfAfter) << c.name;
    EXPECT_EQ(file("UFIW2BSR"), c.ufAfter) << c.name;
    // Keys left over would mean that the dialogue ended sooner than the row expects, for example
    // after the first request instead of at the empty Enter.
    EXPECT_TRUE(f.keyboard.empty()) << c.name;
    EXPECT_FALSE(f.dir.exists("KVT.ERR")) << c.name;
  }
}

// A list the disk would not take whole: the old one stays as it was, the
// disk notice says so, and no draft is left beside it.
TEST(TransferRequests, AListNotWrittenWholeLeavesTheOldOne) {
  using Op = FaultyFiles::Op;
  struct Case {
    const char* name;
    Op op;
    const char* file;
    // A full disk has its own notice; the device and permission errors in these rows share the
    // general one.
    int err;
    const char* keys;
    const char* notice;
  } cases[] = {
      {"the draft cannot be made", Op::Create, "DFIW2BSR.NEW", kErrDiskFull, "d\rNEW\r\r", "Disco pieno: richieste non salvate"},
      {"a request cannot be written", Op::Write, "DFIW2BSR.NEW", kErrDeviceIo, "d\rNEW\rTWO\r\r", "Errore su disco: richieste non salvate"},
      {"the draft cannot be synced", Op::Sync, "DFIW2BSR.NEW", kErrDeviceIo, "d\rNEW\r\r", "Errore su disco: richieste non salvate"},
      {"the draft cannot take the name", Op::Rename, "DFIW2BSR.NEW", kErrDeviceIo, "d\rNEW\r\r", "Errore su disco: richieste non salvate"},
      {"the emptied list cannot go", Op::Remove, "DFIW2BSR", kErrPermissionDenied, "d\r\r", "Errore su disco: richieste non salvate"},
  };
  for (const Case& c : cases) {
    FaultyDesk f;
    f.dir.put("DFIW2BSR", "OLD\r\n");
    f.files.fail(c.op, c.file, c.err);
    f.keyboard.type(c.keys);
    // The call returns 0 even though the list was not saved: the failure shows in the disk notice
    // and in KVT.ERR, not in the result.
    EXPECT_EQ(requestTransfers(f.screen, f.keyboard, f.waiter, f.files, f.journal, f.notices, f.schedule, f.pending), 0)
        << c.name;
    EXPECT_EQ(f.dir.contents("DFIW2BSR"), "OLD\r\n") << c.name;
    // The write, sync and rename rows fail once the draft exists, so for them this shows that it
    // was removed again.
    EXPECT_FALSE(f.dir.exists("DFIW2BSR.NEW")) << c.name;
    EXPECT_EQ(f.notices.disk, c.notice) << c.name;
    // A disk error must not cut the dialogue short: in the row with TWO, the remaining request and
    // the closing Enter are still read.
    EXPECT_TRUE(f.keyboard.empty()) << c.name;
    EXPECT_TRUE(f.dir.exists("KVT.ERR")) << c.name;
  }
}

TEST(TransferRequests, Screen) {
  FaultyDesk f;
  // q is no valid choice, so the question comes again on row 2. The 20-letter request is longer
  // than the A,B typed after it, so its tail would show on row 3 if the row were not blanked
  // first.
  f.keyboard.type("q\rd\rABCDEFGHIJKLMNOPQRST\rA,B\r");
  f.keyboard.type("\r");
  requestTransfers(f.screen, f.keyboard, f.waiter, f.files, f.journal, f.notices, f.schedule, f.pending);
  EXPECT_EQ(f.screen.rowTrimmed(1), "Download/Upload(D/U) ? q");
  EXPECT_EQ(f.screen.rowTrimmed(2), "Download/Upload(D/U) ? d");
  // Every request is asked on row 3, blanked first: nothing is left of the
  // one before; a refused one is asked again below.
  EXPECT_EQ(f.screen.rowTrimmed(3), "PATH COMPLETO, RETURN PER FINE ? A,B");
  EXPECT_EQ(f.screen.rowTrimmed(4), "Ricominciare da capo");
  EXPECT_EQ(f.screen.rowTrimmed(5), "PATH COMPLETO, RETURN PER FINE ?");
  EXPECT_EQ(f.dir.contents("DFIW2BSR"), "ABCDEFGHIJKLMNOPQRST\r\n");
}

}  // namespace
}  // namespace kvt
