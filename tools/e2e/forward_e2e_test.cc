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
  void writeForwardConfig(const std::string& option) {
    rig.writeKissConfig(port);
    std::string cnf = file("KVT.CNF");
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
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  ASSERT_TRUE(rig.waitSimLog("hanging up in the middle", 90)) << rig.screenDump() << rig.simLog();
  ASSERT_TRUE(logHas("Inoltro interrotto", 30)) << file("KVT.LOG");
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

}  // namespace
}  // namespace e2e
