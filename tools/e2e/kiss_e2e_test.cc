// End-to-end tests of the station on a KISS TNC: the real kvt, its own
// AX.25 link, against tncsim's KISS TNC (whose BBS answers over the
// simulator's own, separately written, link).
#include <gtest/gtest.h>

#include <regex>

#include "store/message_index.h"
#include "tools/e2e/harness.h"

namespace e2e {
namespace {

constexpr const char* kCallMmss = "3000";
constexpr const char* kBeforeCall = "@2024-03-10 10:29:35";

// KVT.ERR lines of the link: opening the port, reading from it, writing to it.
int linkErrors(const std::string& err) {
  int n = 0;
  for (const char* place : {"IN RIGA  120 ", "IN RIGA  820 ", "IN RIGA  830 "})
    for (size_t at = err.find(place); at != std::string::npos; at = err.find(place, at + 1)) ++n;
  return n;
}

class KissEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fileExists(TMUX_PROGRAM)) GTEST_SKIP() << "tmux is missing (make deps installs it)";
    if (!fileExists(FAKETIME_LIBRARY)) GTEST_SKIP() << "libfaketime is missing (make deps installs it)";
    port = freeTcpPort();
    ASSERT_GT(port, 0);
    rig.writeHelp();
    rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  }
  bool mainScreenShown(double seconds = 20) {
    return waitFor([&] { return contains(rig.screen(), "Mi colleghero'"); }, seconds);
  }
  std::string file(const std::string& name) const { return readFile(rig.path(name)); }
  bool logHas(const std::string& text, double seconds) {
    return waitFor([&] { return contains(file("KVT.LOG"), text); }, seconds);
  }
  // A message for IW2XYZ, queued through the keys.
  void queueMessage() {
    rig.keys("m");
    ASSERT_TRUE(rig.waitScreen("Invio Messaggio a chi", 10)) << rig.screenDump();
    rig.typeLine("iw2xyz");
    ASSERT_TRUE(rig.waitScreen("Oggetto", 5));
    rig.typeLine("via kiss");
    ASSERT_TRUE(rig.waitScreen("Privato(P/RETURN)", 5));
    rig.typeLine("P");
    ASSERT_TRUE(rig.waitScreen("BBS", 5));
    rig.typeLine("");
    ASSERT_TRUE(rig.waitScreen("termina con '.'", 5)) << rig.screenDump();
    rig.typeLine("riga uno");
    rig.typeLine(".");
    ASSERT_TRUE(rig.waitScreen("salvato!", 5)) << rig.screenDump();
  }
  // The whole call: the message delivered, the list, three reads, bye.
  void expectWholeCall(double seconds) {
    ASSERT_TRUE(rig.waitSimLog("bbs closes the link", seconds)) << rig.screenDump();
    ASSERT_TRUE(waitFor([&] {
      const auto idx = readIndex(rig.path("KVT.MES"));
      return idx.size() == 5 && idx[0].dirtyFlag == "0";
    }, 20)) << rig.screenDump();
    const std::string sim = rig.simLog();
    size_t at = 0;
    for (const char* e : {"connected to bbs", "send SP IW2XYZ", "list", "read 10231", "read 1024", "read 987", "bye",
                          "bbs closes the link"}) {
      const size_t found = sim.find(e, at);
      ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << e << "\n" << sim;
      at = found;
    }
    EXPECT_EQ(file("received/messages/0001.txt"), "Command: SP IW2XYZ  \nSubject: VIA KISS                 \n\nriga uno\n");
    EXPECT_TRUE(contains(file("MSG5.DAT"), "73 Franco"));
    EXPECT_TRUE(logHas("*** DISCONNECTED", 10)) << file("KVT.LOG");
  }
  int port = -1;
  Rig rig;
};

TEST_F(KissEndToEnd, AWholeCallOverTheStationsOwnLink) {
  rig.writeKissConfig(port);
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0"}));
  ASSERT_TRUE(rig.startKvt(kBeforeCall));
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
  queueMessage();
  expectWholeCall(90);
  // The station's frames come from its call; the link was never lost.
  EXPECT_TRUE(contains(rig.simLog(), "IW2E2E>IW2BSR")) << rig.simLog();
  EXPECT_EQ(linkErrors(file("KVT.ERR")), 0) << file("KVT.ERR");
  ASSERT_TRUE(mainScreenShown(20)) << rig.screenDump();
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

TEST_F(KissEndToEnd, ALossyChannelStillCarriesTheWholeCall) {
  rig.writeKissConfig(port, ",FRACK=2,RETRY=15");
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0", "--loss", "0.15", "--seed", "7", "--t1", "2000", "--n2", "15"}));
  ASSERT_TRUE(rig.startKvt(kBeforeCall));
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
  queueMessage();
  expectWholeCall(200);
  EXPECT_TRUE(contains(rig.simLog(), "lost ")) << "the channel really lost frames\n" << rig.simLog();
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

TEST_F(KissEndToEnd, AnUnansweredCallEndsInRetryCountExceeded) {
  rig.writeKissConfig(port, ",FRACK=1,RETRY=3");
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0", "--connect", "retry"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  ASSERT_TRUE(logHas("*** retry count exceeded", 60)) << rig.screenDump();
  EXPECT_TRUE(mainScreenShown(20)) << rig.screenDump();
  EXPECT_FALSE(fileExists(rig.path("received/messages")));
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

TEST_F(KissEndToEnd, ARefusedCallIsBusy) {
  rig.writeKissConfig(port);
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0", "--connect", "busy"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  ASSERT_TRUE(logHas("*** Busy from IW2BSR", 40)) << rig.screenDump() << file("KVT.LOG");
  EXPECT_TRUE(mainScreenShown(20)) << rig.screenDump();
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

TEST_F(KissEndToEnd, ATncRestartedMidCallEndsTheCallThenTheNextCallRuns) {
  rig.writeKissConfig(port);
  // Slow enough that the call is still on when the TNC goes.
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0", "--baud", "1200"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  // Gone while the BBS sends its list: a data step of the dialogue.
  ASSERT_TRUE(rig.waitSimLog("list", 60)) << rig.screenDump();
  rig.stopSim();
  // The call ends at once, not after the 500 seconds of silence.
  ASSERT_TRUE(logHas("*** DISCONNECTED", 20)) << rig.screenDump() << file("KVT.LOG");
  ASSERT_TRUE(mainScreenShown(20)) << rig.screenDump();
  ASSERT_TRUE(rig.waitScreen("Porta non disponibile, riprovo", 20)) << rig.screenDump();

  const size_t logBefore = rig.simLog().size();
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0"}));
  ASSERT_TRUE(waitFor([&] { return !contains(rig.screen(), "Porta non disponibile"); }, 15)) << rig.screenDump();
  EXPECT_EQ(linkErrors(file("KVT.ERR")), 1) << file("KVT.ERR");
  rig.moveClock("@2024-03-10 11:29:56");
  ASSERT_TRUE(waitFor([&] { return rig.simLog().find("bbs closes the link", logBefore) != std::string::npos; }, 120))
      << rig.screenDump();
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

TEST_F(KissEndToEnd, TheTrafficTableFillsFromKissFrames) {
  rig.writeKissConfig(port);
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "600", "--seed", "3"}));
  ASSERT_TRUE(rig.startKvt());
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
  ASSERT_TRUE(waitFor([&] {
    const std::string s = rig.screen();
    return contains(s, "IW2ABC") || contains(s, "IK2XYZ-1") || contains(s, "I2KFX");
  }, 30)) << rig.screenDump();
  rig.keys("Escape");
  ASSERT_TRUE(rig.waitKvtEnded(10));
  const auto rows = readLines(rig.path("KVT.CAN"));
  ASSERT_FALSE(rows.empty());
  const std::regex row(R"([A-Z0-9-]{1,9} +[A-Z0-9,*-]{1,9} +[ 0-9]{3}[0-9] [A-Za-z ]{5}\d\d:\d\d:\d\d)");
  for (const auto& r : rows) EXPECT_TRUE(std::regex_match(r, row)) << "'" << r << "'";
}

TEST_F(KissEndToEnd, BadKissOptionsStopWithAClearMessage) {
  struct Case {
    std::string line;
    std::string says;
  };
  const Case cases[] = {
      {"CKISSTCP:127.0.0.1:8001,MAXFRAME=9", "MAXFRAME= takes 1 to 7"},
      {"CKISS:/dev/ttyACM0:57600,WINDOW=4", "unknown option \"WINDOW=4\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Rig r;
    r.writeLines("KVT.CNF", {c.line, "H TNC=K BEEP=N MYCALL=IW2E2E", "* fine"});
    r.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
    r.writeHelp();
    ASSERT_TRUE(r.startKvt());
    ASSERT_TRUE(r.waitKvtEnded(10)) << r.screenDump();
    const std::string err = readFile(r.path("KVT.ERR"));
    EXPECT_TRUE(contains(err, "IN RIGA  110")) << err;
  }
}

}  // namespace
}  // namespace e2e
