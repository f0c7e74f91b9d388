// End-to-end tests of forwarding calls: the real kvt with FORWARD= on its
// profile against tncsim's forwarding BBS (its own protocol side, sharing
// only the codec) over the station's KISS link, 8-bit clean.
#include <gtest/gtest.h>

#include "store/message_index.h"
#include "tools/e2e/harness.h"
#include "tools/e2e/station_fixture.h"

namespace e2e {
namespace {

class ForwardEndToEnd : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    if (!IsSkipped()) needFaketime();
    if (IsSkipped()) return;
    useFreePort();
    rig.writeHelp();
    rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  }
  void writeForwardConfig(const std::string& option, const std::string& trans = "") {
    if (trans.empty()) {
      rig.writeKissConfig(port);
    } else {
      rig.writeConfig();  // tncsim's TNC2 on a pseudo-terminal
    }
    std::string cnf = file("KVT.CNF");
    if (!trans.empty()) cnf.insert(cnf.find("MYCALL"), "TRANS=" + trans + " ");
    const size_t at = cnf.find("SFBB");
    cnf.insert(at, "PFBB     " + option + "\r\n");
    rig.writeBytes("KVT.CNF", cnf);
  }
  size_t liveMessages() {
    // Record 1 is the ControlRecord.
    const auto index = readIndex(rig.path("KVT.MES"));
    size_t n = 0;
    for (size_t i = 1; i < index.size(); ++i) {
      if (index[i].status == " ") ++n;
    }
    return n;
  }
  void endStation() {
    ASSERT_TRUE(mainScreenShown(20)) << rig.screenDump();
    rig.keys("Escape");
    EXPECT_TRUE(rig.waitKvtEnded(10));
  }
  // The simulator hangs up in the middle of a message: the call keeps the
  // part (its end logged as `interrupted`), and the next call, an hour on,
  // resumes it and stores the BBS's three messages.
  void expectCutThenResumed(const std::string& interrupted) {
    ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
    ASSERT_TRUE(rig.waitSimLog("hanging up in the middle", 90)) << rig.screenDump() << rig.simLog();
    ASSERT_TRUE(logHas(interrupted, 30)) << file("KVT.LOG");
    ASSERT_TRUE(mainScreenShown(30)) << rig.screenDump() << file("KVT.LOG") << file("KVT.ERR");
    EXPECT_TRUE(fileExists(rig.path("FWIW2BSR"))) << file("KVT.LOG");
    EXPECT_EQ(liveMessages(), 0u);
    rig.moveClock("@2024-03-10 11:29:56");
    ASSERT_TRUE(logHas("Inoltro concluso", 120)) << rig.screenDump() << file("KVT.LOG") << rig.simLog();
    EXPECT_TRUE(logHas("Riprendo 10231_IW2BSR da ", 5)) << file("KVT.LOG");
    EXPECT_FALSE(fileExists(rig.path("FWIW2BSR")));
    EXPECT_EQ(liveMessages(), 3u) << file("KVT.LOG");
    endStation();
  }
};

TEST_F(ForwardEndToEnd, AWholeCompressedForwardingCall) {
  writeForwardConfig("FORWARD=B1F");
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0", "--forward", "b1"}));
  ASSERT_TRUE(rig.startKvt(kBeforeCall));
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
  ASSERT_NO_FATAL_FAILURE(queueMessage("inoltro", {"riga uno", "riga due"}));
  ASSERT_TRUE(logHas("Inoltro concluso", 90)) << rig.screenDump() << file("KVT.LOG") << rig.simLog();
  ASSERT_NO_FATAL_FAILURE(expectSimEvents({"connected to bbs", "forwarding with [KVT-3.1-B1FHM$] (B1)", "received ",
                                           "forwarded "}));
  EXPECT_TRUE(contains(rig.simLog(), "_IW2E2E \"INOLTRO\"")) << rig.simLog();
  EXPECT_TRUE(logHas("Inoltrato messaggio", 5)) << file("KVT.LOG");
  EXPECT_TRUE(logHas("*** DISCONNECTED", 20)) << file("KVT.LOG");
  // The BBS's three messages, stored and live, with their BIDs, and ours,
  // which left MF.
  EXPECT_EQ(liveMessages(), 4u) << file("KVT.LOG");
  EXPECT_TRUE(contains(file("KVT.BID"), "_IW2BSR ")) << file("KVT.BID");
  EXPECT_FALSE(fileExists(rig.path("MFIW2BSR")));
  EXPECT_EQ(file("KVT.ERR"), "");
  endStation();
}

TEST_F(ForwardEndToEnd, HeldBidsAreRefusedAndPlainForwardingWorks) {
  writeForwardConfig("FORWARD=F");
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0", "--forward", "plain"}));
  // Every message the BBS holds was read before: nothing is taken again.
  rig.writeLines("KVT.BID", {"10231_IW2BSR 19000", "1024_IW2BSR 19000", "987_IW2BSR 19000"});
  ASSERT_TRUE(rig.startKvt(kBeforeCall));
  ASSERT_TRUE(logHas("Inoltro concluso", 90)) << rig.screenDump() << file("KVT.LOG") << rig.simLog();
  EXPECT_TRUE(contains(rig.simLog(), "(plain)")) << rig.simLog();
  EXPECT_TRUE(logHas("Rifiutato", 5)) << file("KVT.LOG");
  EXPECT_FALSE(contains(file("KVT.LOG"), "Ricevuto messaggio")) << file("KVT.LOG");
  endStation();
}

// Two calls each: the first broken off by the BBS (a message cut in the
// middle of its frames, or sent with a damaged stream), then the next.
TEST_F(ForwardEndToEnd, ACutMessageIsResumedByTheNextCall) {
  writeForwardConfig("FORWARD=B1F");
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0", "--forward", "b1", "--forward-cut", "120", "--keep-serving"}));
  expectCutThenResumed("Inoltro interrotto");
}

TEST_F(ForwardEndToEnd, ADamagedStreamIsNotStoredAndTheNextCallGetsIt) {
  writeForwardConfig("FORWARD=B1F");
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0", "--forward", "b1", "--forward-damage", "1", "--keep-serving"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  ASSERT_TRUE(rig.waitSimLog("damaged the stream of 1024_IW2BSR", 90)) << rig.screenDump() << rig.simLog();
  ASSERT_TRUE(logHas("Inoltro interrotto", 30)) << file("KVT.LOG");
  ASSERT_TRUE(mainScreenShown(30)) << rig.screenDump() << file("KVT.LOG");
  EXPECT_TRUE(contains(file("KVT.ERR"), "CRC16")) << file("KVT.ERR");
  // The one before it is stored; the damaged one and those after are not.
  EXPECT_EQ(liveMessages(), 1u) << file("KVT.LOG");
  EXPECT_FALSE(contains(file("KVT.BID"), "1024_IW2BSR"));
  rig.moveClock("@2024-03-10 11:29:56");
  ASSERT_TRUE(logHas("Inoltro concluso", 120)) << rig.screenDump() << file("KVT.LOG") << rig.simLog();
  EXPECT_TRUE(logHas("Ricevuto messaggio 3 1024_IW2BSR", 5)) << file("KVT.LOG");
  EXPECT_EQ(liveMessages(), 3u) << file("KVT.LOG");
  endStation();
}

// Through a command-mode TNC (tncsim's TNC2 on a pseudo-terminal): TRANS=C
// gives the TNC its TRANS command for the compressed session. The first
// call's BBS hangs up after its FQ (the TNC's report ends the call, no
// escape needed); in the second it has nothing left, the station says FQ,
// and the guard-time escape brings the TNC back to command mode before "D".
TEST_F(ForwardEndToEnd, ACompressedCallThroughACommandModeTncAndTheEscapeBeforeTheBye) {
  writeForwardConfig("FORWARD=B1F", "C");
  ASSERT_TRUE(rig.startSim({"--rate", "0", "--forward", "b1", "--keep-serving"}));
  ASSERT_TRUE(rig.startKvt(kBeforeCall));
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
  ASSERT_NO_FATAL_FAILURE(queueMessage("inoltro", {"riga uno", "riga due"}));
  ASSERT_TRUE(logHas("Inoltro concluso", 90)) << rig.screenDump() << file("KVT.LOG") << rig.simLog();
  ASSERT_TRUE(logHas("*** DISCONNECTED", 20)) << file("KVT.LOG") << rig.simLog();
  ASSERT_NO_FATAL_FAILURE(expectSimEvents({"connected to bbs", "command TRANS", "transparent",
                                           "forwarding with [KVT-3.1-B1FHM$] (B1)", "received ", "forwarded ",
                                           "forwarding ends: FQ", "disconnected"}));
  EXPECT_TRUE(contains(rig.simLog(), "_IW2E2E \"INOLTRO\"")) << rig.simLog();
  EXPECT_EQ(liveMessages(), 4u) << file("KVT.LOG");
  EXPECT_FALSE(fileExists(rig.path("MFIW2BSR")));
  ASSERT_TRUE(mainScreenShown(30)) << rig.screenDump();
  ASSERT_NO_FATAL_FAILURE(queueMessage("secondo", {"ancora"}));
  const size_t firstCall = rig.simLog().size();
  rig.moveClock("@2024-03-10 11:29:56");
  ASSERT_TRUE(rig.waitSimLog("forwarding ends: FQ from the partner", 90)) << rig.screenDump() << rig.simLog();
  ASSERT_TRUE(logHas("Inoltrato messaggio", 5)) << file("KVT.LOG");
  ASSERT_TRUE(rig.waitSimLog("transparent escape: command state", 20)) << rig.simLog();
  ASSERT_TRUE(rig.waitSimLog("command D", 20)) << rig.simLog();
  const std::string second = rig.simLog().substr(firstCall);
  EXPECT_LT(second.find("forwarding ends: FQ from the partner"), second.find("transparent escape: command state"));
  EXPECT_LT(second.find("transparent escape: command state"), second.find("command D"));
  EXPECT_TRUE(contains(second, "_IW2E2E \"SECONDO\"")) << second;
  EXPECT_TRUE(logHas("Fine chiamata IW2BSR", 20)) << file("KVT.LOG");
  EXPECT_EQ(file("KVT.ERR"), "");
  endStation();
}

// A TNC transparent once connected (CONMODE TRANS, TRANS=T): the BBS hangs
// up in the middle of a message; the TNC's report, then silence, end the
// call with the part kept; the next call resumes it.
TEST_F(ForwardEndToEnd, ALinkLostInTransparentModeIsResumedByTheNextCall) {
  writeForwardConfig("FORWARD=B1F", "T");
  ASSERT_TRUE(rig.startSim(
      {"--rate", "0", "--conmode", "trans", "--forward", "b1", "--forward-cut", "120", "--keep-serving"}));
  expectCutThenResumed("Inoltro interrotto: collegamento perso");
}

// TRANS=N: the command-mode TNC is never made transparent, so B1F goes
// plain over it and no ETX goes out in the session.
TEST_F(ForwardEndToEnd, WithoutTransACommandModeTncForwardsPlain) {
  writeForwardConfig("FORWARD=B1F", "N");
  ASSERT_TRUE(rig.startSim({"--rate", "0", "--forward", "b1"}));
  ASSERT_TRUE(rig.startKvt(kBeforeCall));
  ASSERT_TRUE(logHas("Inoltro concluso", 90)) << rig.screenDump() << file("KVT.LOG") << rig.simLog();
  EXPECT_TRUE(contains(rig.simLog(), "forwarding with [KVT-3.1-FHM$] (plain)")) << rig.simLog();
  EXPECT_FALSE(contains(rig.simLog(), "transparent")) << rig.simLog();
  EXPECT_EQ(liveMessages(), 3u) << file("KVT.LOG");
  endStation();
}

}  // namespace
}  // namespace e2e
