#include "core/journal.h"

#include <gtest/gtest.h>

#include "core/error_places.h"
#include "core/test_kit.h"
#include "core/text.h"
#include "platform/errors.h"
#include "platform/faulty_files.h"

namespace kvt {
namespace {

class JournalTest : public ::testing::Test {
 protected:
  JournalTest() {
    ts.clock.setTimeOfDay(10, 5, 7);
    // The stamp of the last takeStamps, not necessarily today.
    ts.stamps.date = "31/12/90";
  }
  CoreKit ts;
  std::string line;  // the received line handed to each error
};

TEST_F(JournalTest, ErrorLineMatchesTheDocumentedExample) {
  ts.journal.error(kErrFileNotFound, place::kOpenDownloadList, line);
  EXPECT_EQ(ts.dir.contents("KVT.ERR"), "31/12/90 10:05:07 ERRORE  53  IN RIGA  3650   0 \r\n");
}

TEST_F(JournalTest, ErrorLineShowsControlBytesOfTheLine) {
  line = "\x1b]0;pwned\x07ok";
  ts.journal.error(kErrFileNotFound, place::kReadRefused, line);
  // The length is of the bytes received.
  EXPECT_EQ(ts.dir.contents("KVT.ERR"), "31/12/90 10:05:07 ERRORE  53  IN RIGA  7110  ^[]0;pwned^Gok 12 \r\n");
}

TEST_F(JournalTest, ErrorLineCarriesTheLineBeingAssembled) {
  line = "de I1ABC";
  ts.journal.error(kErrDeviceIo, place::kSerialRead, line);
  line.clear();
  ts.journal.error(kErrDiskFull, place::kWriteDownloadLine, line);
  EXPECT_EQ(ts.dir.contents("KVT.ERR"),
            "31/12/90 10:05:07 ERRORE  57  IN RIGA  820  de I1ABC 8 \r\n"
            "31/12/90 10:05:07 ERRORE  61  IN RIGA  5570   0 \r\n");
}

TEST_F(JournalTest, NumberForms) {
  EXPECT_EQ(numberField(53), " 53 ");
  EXPECT_EQ(numberField(0), " 0 ");
  EXPECT_EQ(numberField(-7), "-7 ");
  EXPECT_EQ(numberText(501), " 501");
  EXPECT_EQ(numberText(-2), "-2");
}

TEST_F(JournalTest, AppendLogDropsOnlyOneFinalCarriageReturn) {
  struct Case {
    std::string text;
    std::string line;
  } cases[] = {
      {"*** CONNECTED to I1ABC", "31/12/90 10:05:07 *** CONNECTED to I1ABC\r\n"},
      {"B\r", "31/12/90 10:05:07 B\r\n"},                // the bye: no empty line after it
      {"B\r\r", "31/12/90 10:05:07 B^M\r\n"},            // two: only the last goes
      {"", "31/12/90 10:05:07 \r\n"},
      {"mid\rdle", "31/12/90 10:05:07 mid^Mdle\r\n"},    // only a final one counts
      // Bytes from the air never reach the log raw: no escape sequence, no
      // line end that is not the log's own.
      {"x\x1b[2Jy\x07\n\x7f\x1a\t", "31/12/90 10:05:07 x^[[2Jy^G^J^?^Z^I\r\n"},
      {"\xb0\xdb caf\x82", "31/12/90 10:05:07 \xb0\xdb caf\x82\r\n"},  // code page 437 glyphs stay
  };
  std::string expected;
  for (const auto& c : cases) {
    ts.journal.log(c.text);
    expected += c.line;
  }
  // Long texts, around the length where a line no longer fits its buffer
  // (the final CR on either side of the edge), and far past it.
  for (size_t n : {490u, 491u, 492u, 493u, 494u, 495u, 496u, 1000u}) {
    const std::string text = std::string(n, 'x') + "\r";
    ts.journal.log(text);
    expected += "31/12/90 10:05:07 " + std::string(n, 'x') + "\r\n";
    ts.journal.log(text + "\r");
    expected += "31/12/90 10:05:07 " + std::string(n, 'x') + "^M\r\n";
  }
  EXPECT_EQ(ts.dir.contents("KVT.LOG"), expected);
  EXPECT_FALSE(ts.dir.exists("KVT.ERR"));
}

TEST_F(JournalTest, ErrorLineOfAnyLength) {
  std::string expected;
  for (size_t n : {440u, 460u, 470u, 480u, 2000u}) {
    line = std::string(n, 'y');
    ts.journal.error(kErrDiskFull, place::kWriteDownloadLine, line);
    const std::string expectedLine = "31/12/90 10:05:07 ERRORE  61  IN RIGA  5570  " + std::string(n, 'y') + numberField(static_cast<long long>(n));
    EXPECT_EQ(ts.journal.errorLine(kErrDiskFull, place::kWriteDownloadLine, line), expectedLine);
    expected += expectedLine + "\r\n";
  }
  EXPECT_EQ(ts.dir.contents("KVT.ERR"), expected);
}

// What the failure is about comes after the fixed fields, which stay as
// they are for whatever reads them.
TEST_F(JournalTest, ErrorLineNamesWhatItIsAbout) {
  line = "riga";
  ts.journal.error(kErrFileNotFound, place::kOpenHelp, line, "KVT.HLP");
  line.clear();
  ts.journal.error(kErrFileNotFound, place::kOpenHelp, line, "");
  EXPECT_EQ(ts.dir.contents("KVT.ERR"),
            "31/12/90 10:05:07 ERRORE  53  IN RIGA  3020  riga 4 KVT.HLP\r\n"
            "31/12/90 10:05:07 ERRORE  53  IN RIGA  3020   0 \r\n");
}

TEST_F(JournalTest, AppendsToAnExistingLog) {
  ts.dir.put("KVT.LOG", "old line\r\n");
  ts.journal.log("Time out  501");
  EXPECT_EQ(ts.dir.contents("KVT.LOG"), "old line\r\n31/12/90 10:05:07 Time out  501\r\n");
}

// A log that cannot be written costs the event line and is itself logged;
// an error log that cannot be written is dropped without harm.
TEST_F(JournalTest, FailuresOfTheJournalThemselves) {
  FaultyFiles& faulty = ts.files;
  Journal& journal = ts.journal;
  faulty.failAppend("KVT.LOG", kErrDiskFull);
  journal.log("lost");
  EXPECT_FALSE(ts.dir.exists("KVT.LOG"));
  EXPECT_EQ(ts.dir.contents("KVT.ERR"), "31/12/90 10:05:07 ERRORE  61  IN RIGA  900   0 \r\n");

  EXPECT_FALSE(journal.broken());
  faulty.failAppend("KVT.ERR", kErrPermissionDenied);
  journal.error(kErrDeviceIo, place::kSerialRead, std::string_view{});
  journal.log("lost too");
  EXPECT_EQ(ts.dir.contents("KVT.ERR"), "31/12/90 10:05:07 ERRORE  61  IN RIGA  900   0 \r\n");
  // Nowhere left to write: row 24 says so, and the flag stays for the end.
  EXPECT_TRUE(journal.broken());
  EXPECT_NE(ts.screen.rowTrimmed(24).find("KVT.ERR non scrivibile"), std::string::npos) << ts.screen.rowTrimmed(24);

  faulty.heal();
  faulty.failWrite("KVT.LOG", kErrDeviceIo);
  journal.log("write fails");
  EXPECT_NE(ts.dir.contents("KVT.ERR").find("ERRORE  57  IN RIGA  900 "), std::string::npos);
}

}  // namespace
}  // namespace kvt
