// A compressed forwarding session through a command-mode TNC made
// transparent (KVT.CNF's TRANS): what enters the mode, the session in it,
// the guard-time escape before the hang-up, and a lost link seen while the
// TNC's words are data. Second by second on the fake clock.
#include <gtest/gtest.h>

#include <string>

#include "calls/test_call.h"
#include "fbb/proposal.h"
#include "store/forwarded_store.h"

namespace kvt {
namespace {

using testing::LoneCall;
using testing::records;

constexpr const char* kBbsSid = "[FBB-7.0.11-AB1FHMRX$]";
constexpr const char* kPrompt = "(1) IW2BBS BBS>";

// A compressed message's header frame: SOH, length, title, NUL, offset, NUL.
std::string header(const std::string& title) {
  const std::string body = title + std::string(1, '\0') + "     0" + std::string(1, '\0');
  return std::string("\x01") + static_cast<char>(body.size()) + body;
}

struct TransparentCall : ::testing::Test {
  LoneCall s;
  SoftwareProfile fbb;

  TransparentCall() {
    fbb.name = "FBB     ";
    fbb.promptText = "BBS>";
    fbb.forward = SoftwareProfile::Forward::kCompressed;
    s.profile = &fbb;
    s.promptText = fbb.promptText;
    s.config.myCall = "IW2PMS";
  }
  // The BBS greeted with its SID; its prompt (the files are done) starts
  // the session.
  void reachPrompt(Config::Trans trans) {
    s.config.trans = trans;
    testing::enterStep(s.call, Step::Command);
    s.receive(std::string(kBbsSid) + "\r");
    s.receive(std::string(kPrompt) + "\r");
  }
  // The main loop's passes, a quarter second apart, for `seconds`.
  std::string passes(double seconds) {
    std::string out;
    for (int i = 0; i < static_cast<int>(seconds * 4); ++i) {
      s.clock.advance(0.25);
      s.call.watchTransparent();
      s.call.checkTimeout(s.clock.monotonic());
      out += s.link.takeWritten();
    }
    return out;
  }
  std::string log() const { return s.files.contents("KVT.LOG"); }
};

// TRANS=C: ETX and TRANS at the prompt; the TNC's echo dropped; the SID
// once it settled; the session; the escape (guard, three ETX, guard) and
// only then ETX "D"; the TNC's report ends the call well.
TEST_F(TransparentCall, TheTransCommandTheSessionAndTheEscapeBeforeTheHangUp) {
  reachPrompt(Config::Trans::kCommand);
  EXPECT_EQ(s.link.takeWritten(), "\x03TRANS\r");
  EXPECT_EQ(s.call.step(), Step::Forwarding);
  s.receive("cmd:TRANS\r\n");  // a TNC2's echo with ECHO ON: not the BBS's
  EXPECT_EQ(passes(0.75), "");
  EXPECT_EQ(passes(0.25), "[KVT-3.1-B1FHM$]\rFF\r");
  s.receive("FF\r");
  EXPECT_EQ(s.link.takeWritten(), "FQ\r");
  EXPECT_EQ(s.call.step(), Step::Command);
  EXPECT_TRUE(s.call.holdsLine());
  EXPECT_EQ(passes(1.25), "");
  EXPECT_EQ(passes(0.25), "\x03\x03\x03");
  EXPECT_EQ(passes(1.25), "");
  EXPECT_EQ(passes(0.25), "\x03"
                          "D\r");
  s.receive("*** DISCONNECTED\r");
  EXPECT_EQ(s.link.takeWritten(), "MON ON\r\r");  // between calls, as ever
  EXPECT_FALSE(s.call.active());
  EXPECT_EQ(s.call.summary().end, CallEnd::Completed);
  EXPECT_NE(log().find("Inoltro concluso: 0 inviati, 0 ricevuti"), std::string::npos);
  EXPECT_EQ(s.files.contents("KVT.ERR"), "");
  EXPECT_FALSE(s.call.holdsLine());
  EXPECT_EQ(passes(5), "");
}

// TRANS=T: nothing to enter the mode, the SID at once; a BBS that hangs
// up after its FQ: the TNC's report ends the call and the escape is
// dropped (the TNC is at its prompt by itself).
TEST_F(TransparentCall, ATncTransparentOnConnectAndABbsThatHangsUpFirst) {
  reachPrompt(Config::Trans::kOnConnect);
  EXPECT_EQ(s.link.takeWritten(), "[KVT-3.1-B1FHM$]\rFF\r");
  s.receive("FQ\r");
  EXPECT_EQ(passes(0.5), "");
  s.receive("*** DISCONNECTED\r");
  EXPECT_EQ(s.link.takeWritten(), "MON ON\r\r");
  EXPECT_FALSE(s.call.active());
  EXPECT_EQ(s.call.summary().end, CallEnd::Completed);
  EXPECT_FALSE(s.call.holdsLine());
  EXPECT_EQ(passes(5), "");  // no escape, no "D": the link is down
}

// TRANS=N: the TNC cannot be made transparent, so the session is plain
// and the hang-up follows it at once, as ever.
TEST_F(TransparentCall, WithoutTransTheSessionIsPlainAndTheHangUpImmediate) {
  reachPrompt(Config::Trans::kNone);
  EXPECT_EQ(s.link.takeWritten(), "[KVT-3.1-FHM$]\rFF\r");
  s.receive("FF\r");
  EXPECT_EQ(s.link.takeWritten(), "FQ\r\x03"
                                  "D\r");
}

// Every byte in the session is data, the TNC's command character too.
TEST_F(TransparentCall, AnEtxInTheSessionIsDataNotAnEscape) {
  reachPrompt(Config::Trans::kOnConnect);
  s.link.takeWritten();
  const std::string fa = "FA P IW2XYZ IW2PMS IW2ABC 101_IW2BBS 43";
  s.receive(fa + "\r" + formatChecksumLine(proposalChecksum({fa})) + "\r");
  EXPECT_EQ(s.link.takeWritten(), "FS Y\r");
  // The header and a block whose data holds ETX, CR and 0xFF.
  s.receive(header("Test message 1"));
  s.receive(std::string("\x02\x0a\x03\x03\x03\r\xff\r\n\x1a\x03\x00", 12));
  EXPECT_EQ(s.call.step(), Step::Forwarding);
  EXPECT_EQ(s.link.takeWritten(), "");
}

// The link lost in the middle of a message: the TNC's "*** DISCONNECTED"
// CR ends what came, then silence. After the doubt's seconds the call ends
// as a lost link, the part is kept without the report for the resume, and
// the TNC hears the escape before "D".
TEST_F(TransparentCall, ALinkLostInAMessageIsSeenAfterTheReportAndItsSilence) {
  reachPrompt(Config::Trans::kOnConnect);
  s.link.takeWritten();
  const std::string fa = "FA P IW2XYZ IW2PMS IW2ABC 101_IW2BBS 43";
  s.receive(fa + "\r" + formatChecksumLine(proposalChecksum({fa})) + "\r");
  EXPECT_EQ(s.link.takeWritten(), "FS Y\r");
  const std::string data(20, 'z');
  s.receive(header("Test message 1") + "\x02\xfa" + data);
  s.receive("*** DISCONNECTED\r");
  EXPECT_EQ(passes(9.5), "");
  EXPECT_TRUE(s.call.active());
  EXPECT_EQ(passes(0.75), "");
  EXPECT_FALSE(s.call.active());
  EXPECT_EQ(s.call.summary().end, CallEnd::LinkLost);
  EXPECT_NE(log().find("Inoltro interrotto: collegamento perso"), std::string::npos);
  EXPECT_EQ(loadPartial(s.files, "I1ABC", "101_IW2BBS"), data);
  EXPECT_EQ(passes(1.5), "\x03\x03\x03");
  EXPECT_EQ(passes(1.5), "\x03"
                         "D\r");
}

// The same bytes followed by more data are the BBS's: nothing ends.
TEST_F(TransparentCall, TheReportsTextFollowedByDataIsData) {
  reachPrompt(Config::Trans::kOnConnect);
  s.link.takeWritten();
  const std::string fa = "FA P IW2XYZ IW2PMS IW2ABC 101_IW2BBS 43";
  s.receive(fa + "\r" + formatChecksumLine(proposalChecksum({fa})) + "\r");
  s.link.takeWritten();
  s.receive(header("Test message 1") + "\x02\xfa" + "*** DISCONNECTED\r");
  EXPECT_EQ(passes(5), "");
  s.receive("more");
  EXPECT_EQ(passes(20), "");
  EXPECT_TRUE(s.call.active());
  EXPECT_EQ(s.call.step(), Step::Forwarding);
}

// A session gone silent in transparent mode: the call's time-out escapes
// first, then sends its own hang-up.
TEST_F(TransparentCall, TheTimeOutEscapesBeforeItsHangUp) {
  reachPrompt(Config::Trans::kOnConnect);
  s.link.takeWritten();
  records(s.call).lastActivity = s.clock.monotonic();
  std::string out = passes(kCallTimeoutSeconds + 0.25);
  EXPECT_FALSE(s.call.active());
  EXPECT_EQ(s.call.summary().end, CallEnd::TimedOut);
  EXPECT_EQ(out, "");
  EXPECT_EQ(passes(1.5), "\x03\x03\x03");
  EXPECT_EQ(passes(1.5), "\x03\rd\r");
}

// A session the BBS broke off, and what follows it as lines: a prompt and
// a line that looks like a SID without "F" start no list (found by the
// transparent_session fuzz target: the "L" went out inside the escape).
TEST_F(TransparentCall, ABrokenSessionsLeftoversStartNothing) {
  reachPrompt(Config::Trans::kOnConnect);
  s.link.takeWritten();
  s.receive("*** Protocol error\r[XX-1-BX$]\r(1) IW2BBS BBS>\r");
  EXPECT_EQ(s.call.step(), Step::Command);
  EXPECT_EQ(s.link.takeWritten(), "");
  EXPECT_EQ(passes(1.5), "\x03\x03\x03");
  s.receive("(1) IW2BBS BBS>\r");
  EXPECT_EQ(passes(1.5), "\x03"
                         "D\r");
}

// TRANS=T: the TNC is transparent from the connect, so a call that times
// out before any session (reading as a user) escapes before its hang-up.
TEST_F(TransparentCall, ATncTransparentOnConnectEscapesOnAnyHangUp) {
  s.config.trans = Config::Trans::kOnConnect;
  testing::enterStep(s.call, Step::Command);
  s.receive("*** CONNECTED to I1ABC\r");
  EXPECT_TRUE(s.trans.on());
  records(s.call).lastActivity = s.clock.monotonic();
  passes(kCallTimeoutSeconds + 0.25);
  EXPECT_EQ(s.call.summary().end, CallEnd::TimedOut);
  EXPECT_EQ(passes(1.5), "\x03\x03\x03");
  EXPECT_EQ(passes(1.5), "\x03\rd\r");
}

}  // namespace
}  // namespace kvt
