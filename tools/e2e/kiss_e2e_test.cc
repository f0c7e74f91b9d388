// End-to-end tests of the station on a KISS TNC: the real kvt, its own
// AX.25 link, against tncsim's KISS TNC (whose BBS answers over the
// simulator's own, separately written, link).
#include <gtest/gtest.h>

#include "store/message_index.h"
#include "tools/e2e/harness.h"
#include "tools/e2e/station_fixture.h"

namespace e2e {
namespace {

// The station on a KISS TNC, wherever it is reached: a call due soon.
class KissStation : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    if (!IsSkipped()) needFaketime();
    if (IsSkipped()) return;
    rig.writeHelp();
    rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  }
  // The whole call: the message delivered, the list, three reads, bye.
  void expectWholeCall(double seconds) {
    ASSERT_TRUE(rig.waitSimLog("bbs closes the link", seconds)) << rig.screenDump();
    ASSERT_TRUE(waitFor([&] {
      const auto idx = readIndex(rig.path("KVT.MES"));
      return idx.size() == 5 && idx[0].dirtyFlag == "0";
    }, 20)) << rig.screenDump();
    ASSERT_NO_FATAL_FAILURE(expectSimEvents({"connected to bbs", "send SP IW2XYZ", "list", "read 10231", "read 1024",
                                             "read 987", "bye", "bbs closes the link"}));
    EXPECT_EQ(file("received/messages/0001.txt"), "Command: SP IW2XYZ\nSubject: VIA KISS\n\nriga uno\n");
    EXPECT_TRUE(contains(file("MSG5.DAT"), "73 Franco"));
    EXPECT_TRUE(logHas("*** DISCONNECTED", 10)) << file("KVT.LOG");
  }
  // With the simulator started: the station started before its call, a
  // message queued, the whole call, the station's own call on the air and
  // no link lost, the main screen again, Escape.
  void runWholeCall() {
    ASSERT_TRUE(rig.startKvt(kBeforeCall));
    ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
    ASSERT_NO_FATAL_FAILURE(queueMessage("via kiss", {"riga uno"}));
    ASSERT_NO_FATAL_FAILURE(expectWholeCall(90));
    EXPECT_TRUE(contains(rig.simLog(), "IW2E2E>IW2BSR")) << rig.simLog();
    EXPECT_EQ(linkErrors(file("KVT.ERR")), 0) << file("KVT.ERR");
    ASSERT_TRUE(mainScreenShown(20)) << rig.screenDump();
    rig.keys("Escape");
    EXPECT_TRUE(rig.waitKvtEnded(10));
  }
};

// The KISS TNC over TCP (direwolf's KISS port, a TNC on the network).
class KissEndToEnd : public KissStation {
 protected:
  void SetUp() override {
    KissStation::SetUp();
    if (!IsSkipped()) useFreePort();
  }
};

// The KISS TNC on a serial line: tncsim on a pseudo-terminal.
class KissPtyEndToEnd : public KissStation {};

TEST_F(KissEndToEnd, AWholeCallOverTheStationsOwnLink) {
  rig.writeKissConfig(port);
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0"}));
  runWholeCall();
}

TEST_F(KissEndToEnd, ALossyChannelStillCarriesTheWholeCall) {
  rig.writeKissConfig(port, ",FRACK=2,RETRY=15");
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0", "--loss", "0.15", "--seed", "7", "--t1", "2000", "--n2", "15"}));
  ASSERT_TRUE(rig.startKvt(kBeforeCall));
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
  ASSERT_NO_FATAL_FAILURE(queueMessage("via kiss", {"riga uno"}));
  ASSERT_NO_FATAL_FAILURE(expectWholeCall(200));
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

// The BBS's TNC gone in the middle of a read, CHECK off: the silence is
// polled after a few round trips, the unanswered polls end the call within
// seconds (not at the 500 s time-out), and KVT.LOG says how.
TEST_F(KissEndToEnd, ADeadFarEndIsFoundByPollingTheSilence) {
  rig.writeKissConfig(port, ",FRACK=1,RETRY=3,CHECK=0");
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0", "--lose-link", "2", "--loss", "tnc-gone"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  ASSERT_TRUE(rig.waitSimLog("bbs tnc gone", 90)) << rig.screenDump() << rig.simLog();
  ASSERT_TRUE(logHas("*** retry count exceeded", 30)) << rig.screenDump() << file("KVT.LOG");
  EXPECT_TRUE(mainScreenShown(20)) << rig.screenDump();
  const std::string log = file("KVT.LOG");
  EXPECT_FALSE(contains(log, "Time out")) << log;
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

// The BBS's link goes down (its DISC) after half a text line: the
// station's own link reports it and the call ends at once.
TEST_F(KissEndToEnd, ALinkLostInMidLineEndsTheCallAtOnce) {
  rig.writeKissConfig(port);
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0", "--lose-link", "1", "--loss", "mid-line", "--keep-serving"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  expectMidLineLossEndsTheCall();
}

// Two messages read whole in a call that breaks in the third; the BBS lists
// all three again at the next call: each is stored once.
TEST_F(KissEndToEnd, AMessageReadWholeInABrokenCallIsNotStoredAgain) {
  rig.writeKissConfig(port);
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "0", "--lose-link", "3", "--loss", "close", "--relist-after-loss",
                                      "--keep-serving"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  expectARelistedMessageReadWholeIsStoredOnce();
}

TEST_F(KissEndToEnd, TheTrafficTableFillsFromKissFrames) {
  rig.writeKissConfig(port);
  ASSERT_TRUE(rig.startKissSim(port, {"--rate", "600", "--seed", "3"}));
  ASSERT_TRUE(rig.startKvt());
  expectTrafficTableThenKvtCan();
}

TEST_F(KissEndToEnd, BadKissOptionsStopWithAClearMessage) {
  for (const char* line : {"CKISSTCP:127.0.0.1:8001,MAXFRAME=9", "CKISS:/dev/ttyACM0:57600,WINDOW=4"})
    expectRefusedPortLine(line);
}

// The same whole call with the TNC on a serial line: the station's KISS
// over a pseudo-terminal, its frames and the simulator's both ways.
TEST_F(KissPtyEndToEnd, AWholeCallOverAPseudoTerminal) {
  rig.writeKissPtyConfig();
  ASSERT_TRUE(rig.startSim({"--kiss-pty", "--rate", "0"}));
  runWholeCall();
}

}  // namespace
}  // namespace e2e
