#include "core/wire.h"
#include "tnc/tnc_link.h"

#include <gtest/gtest.h>

#include "tnc/test_kit.h"
#include "platform/errors.h"

namespace kvt {
namespace {

class TncLink : public ::testing::Test {
 protected:
  TncKit ts;
  LinkKeeper keeper{ts.link, ts.port, ts.clock, ts.journal, ts.health, ts.notices, ts.screen, ts.tnc};
};

TEST_F(TncLink, CommandsOnTheWireWithAndWithoutTheLfOption) {
  struct Case {
    std::string text;
    std::string plain;
    std::string withLf;
  } cases[] = {
      {"CONO OFF\r", "CONO OFF\r\r", "CONO OFF\r\n\r\n"},
      {"MON OFF\r", "MON OFF\r\r", "MON OFF\r\n\r\n"},
      {"C I1ABCD  ", "C I1ABCD  \r", "C I1ABCD  \r\n"},  // a 6-character call keeps its two blanks
      {"\x03", "\x03\r", "\x03\r\n"},
      {"D\r", "D\r\r", "D\r\n\r\n"},
      {"", "\r", "\r\n"},
  };
  for (const auto& c : cases) {
    ts.port.lineFeed = false;
    ts.wire.sendLine(c.text);
    EXPECT_EQ(ts.link.takeWritten(), c.plain);
    ts.port.lineFeed = true;
    ts.wire.sendLine(c.text);
    EXPECT_EQ(ts.link.takeWritten(), c.withLf);
  }
}

TEST_F(TncLink, SendCharsWritesAndShowsEachByte) {
  ts.wire.sendChars("\x03");
  ts.wire.sendChars("D\r");
  EXPECT_EQ(ts.link.written(), "\x03"
                               "D\r");
  EXPECT_EQ(ts.screen.cell(1, 1).ch, 3);  // ETX drawn as its glyph, not obeyed
  EXPECT_EQ(ts.screen.cell(1, 2).ch, 'D');
  EXPECT_EQ(ts.screen.row(), 2);  // the CR ended the screen line
  EXPECT_EQ(ts.screen.col(), 1);

  ts.port.lineFeed = true;
  ts.link.takeWritten();
  ts.wire.sendChars("\x03"
                "D\r");
  EXPECT_EQ(ts.link.takeWritten(), "\x03"
                                   "D\r\n");
}

TEST_F(TncLink, PauseGoesThroughTheWaiter) {
  const double before = ts.clock.monotonic();
  ts.wire.pause();
  EXPECT_DOUBLE_EQ(ts.waiter.totalPaused, kSendPauseSeconds);
  EXPECT_NEAR(ts.clock.monotonic() - before, kSendPauseSeconds, 1e-9);
  EXPECT_GE(kSendPauseSeconds, 0.1);
  EXPECT_LE(kSendPauseSeconds, 0.3);
}

TEST_F(TncLink, WriteFailureIsLoggedOncePerOutageAndTheStationGoesOn) {
  auto writeErrors = [&] {
    const std::string err = ts.dir.contents("KVT.ERR");
    size_t lines = 0;
    for (size_t at = err.find("ERRORE  57  IN RIGA  830 "); at != std::string::npos;
         at = err.find("ERRORE  57  IN RIGA  830 ", at + 1))
      ++lines;
    return lines;
  };
  ts.link.writeError = kErrDeviceIo;
  ts.wire.sendLine("MON ON\r");
  ts.wire.sendChars("ab");
  EXPECT_EQ(writeErrors(), 1u);  // the line and each character: one outage
  ts.link.writeError = 0;
  ts.wire.sendLine("MON ON\r");
  EXPECT_EQ(ts.link.written(), "MON ON\r\r");
  // A write went through: the next failure is another outage.
  ts.link.writeError = kErrDeviceIo;
  ts.wire.sendLine("MON ON\r");
  ts.wire.sendLine("MON ON\r");
  EXPECT_EQ(writeErrors(), 2u);
  // So is one after the port was opened again.
  ts.link.writeError = 0;
  ts.link.close();
  ASSERT_TRUE(keeper.openPort());
  ts.link.writeError = kErrDeviceIo;
  ts.wire.sendLine("MON ON\r");
  EXPECT_EQ(writeErrors(), 3u);
}

// A long device path is shortened from its left on row 25, so its end (the
// device's own name) is what the operator sees; KVT.ERR has it whole.
TEST_F(TncLink, ALongPathOnRow25KeepsItsEnd) {
  const std::string path = "/home/operatore/stazione/packet/laboratorio/collegamenti/tnc-principale-pty";
  ts.port.device = path;
  ts.link.close();
  ts.link.openError = kErrFileNotFound;
  ts.link.openMessage = "cannot open the TNC port " + path + ": No such file or directory";
  EXPECT_FALSE(keeper.openPort());
  const std::string row = ts.screen.rowTrimmed(25);
  EXPECT_EQ(row, "Porta non disponibile, riprovo: cannot open the TNC port .../tnc-principale-pty");
  EXPECT_NE(ts.dir.contents("KVT.ERR").find(" 0 " + ts.link.openMessage + "\r\n"), std::string::npos);

  // Where the row has room, the path loses only what it must.
  ts.link.openMessage = path + ": gone";
  EXPECT_FALSE(keeper.openPort());
  EXPECT_EQ(ts.screen.rowTrimmed(25), "Porta non disponibile, riprovo: ..." + path.substr(path.size() - 38) + ": gone");

  // A short path is read whole or not at all: the row cuts the words after.
  ts.port.device = "/dev/pts/9";
  ts.link.openMessage = "/dev/pts/9: " + std::string(80, 'x');
  EXPECT_FALSE(keeper.openPort());
  EXPECT_EQ(ts.screen.rowTrimmed(25), ("Porta non disponibile, riprovo: " + ts.link.openMessage).substr(0, 79));

  // A short one is shown whole.
  ts.link.openMessage = "cannot open the TNC port ./tnc: gone";
  ts.port.device = "./tnc";
  EXPECT_FALSE(keeper.openPort());
  EXPECT_EQ(ts.screen.rowTrimmed(25), "Porta non disponibile, riprovo: " + ts.link.openMessage);
}

TEST_F(TncLink, OpenFailureLoggedOncePerOutageAndShown) {
  ts.port.device = "/dev/ttyUSB7";
  ts.link.close();
  ts.link.openError = kErrDeviceUnavailable;
  EXPECT_FALSE(keeper.openPort());
  EXPECT_FALSE(keeper.openPort());
  EXPECT_EQ(ts.link.openCount, 3);  // the fixture's own open, then ours
  const std::string err = ts.dir.contents("KVT.ERR");
  EXPECT_NE(err.find("ERRORE  68  IN RIGA  120   0 /dev/ttyUSB7: cannot open the fake TNC\r\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("\r\n"), err.size() - 2);  // one line only
  EXPECT_EQ(ts.screen.rowTrimmed(25), "Porta non disponibile, riprovo: cannot open the fake TNC");

  ts.link.openError = 0;
  EXPECT_TRUE(keeper.openPort());
  EXPECT_TRUE(ts.link.isOpen());
  EXPECT_EQ(ts.screen.rowTrimmed(25), "");
  EXPECT_TRUE(ts.notices.port.empty());
}

}  // namespace
}  // namespace kvt
