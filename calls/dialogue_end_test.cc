
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "calls/call.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "store/read_queue.h"
#include "store/test_profile.h"
#include "calls/test_call.h"
#include "calls/test_call_files.h"

namespace kvt {
namespace {

using call_test::beginReading;
using call_test::registerHeader;

const std::string kLine = "12345 B   1234 TUTTI   @ITA   IW2BSR  Riunione di sezione a Milano sabato";

// Two messages listed, then the reading as the call's receive path hands
// each line to it.
class ReadingToTheEnd : public ::testing::Test {
 protected:
  ReadingToTheEnd() {
    t.clock.setWall(WallTime{2026, 3, 5, 14, 7, 30});
    t.dir.write("KVT.MES", "\r\n");
    profile = listTestProfile();
    t.station.profile = &profile;
    t.station.promptText = profile.promptText;
    beginReading(t.station, "IW2BSR  ");
    registerHeader(t.station, kLine, kLine.substr(0, 5));
    const std::string second = "  123 P  98765 I1ABC   @IK2XY IW2BSR  Saluti";
    registerHeader(t.station, second, second.substr(0, 5));
    testing::records(t.station.call).callActive = testing::records(t.station.call).tncReady = testing::records(t.station.call).connectSent = true;
    testing::enterStep(t.station.call, Step::Reading);
  }
  void line(const std::string& text) {
    testing::records(t.station.call).line = text;
    testing::handleCallLine(t.station.call);
  }
  std::string record(int n) { return t.dir.read("KVT.MES").substr(static_cast<size_t>(n - 1) * 128, 128); }

  CallKit t;
  SoftwareProfile profile;
  const std::string prompt = "de IK2XYZ-BBS>";
};

// The receive path consumes each line it hands on: a list line registered,
// like a line of a text, is not seen again by the tests after it.
TEST_F(ReadingToTheEnd, AListLineIsConsumedOnceRegistered) {
  testing::enterStep(t.station.call, Step::Listing);
  line("  456 B   1234 TUTTI   @ITA   IW2BSR  Terzo");
  EXPECT_TRUE(t.station.call.state().line.empty());
  EXPECT_EQ(t.station.reg.listIndex, 4);
}

// A listed message that reached no file (its "RF" append failed, and the
// rewrite at the end too): the bye would end the BBS's session as done and
// it would not list that message again, so the call hangs up without it.
// When the rewrite at the end takes the list, the bye goes as always.
TEST(ReadingWithAFailingWaitingList, NoByeWhileAListedMessageIsOnNoFile) {
  for (const bool rewriteFails : {false, true}) {
    CallKit t;
    t.clock.setWall(WallTime{2026, 3, 5, 14, 7, 30});
    t.dir.write("KVT.MES", "\r\n");
    SoftwareProfile profile = listTestProfile();
    t.station.profile = &profile;
    t.station.promptText = profile.promptText;
    t.files.failAppend("RFIW2BSR", kErrPermissionDenied);
    t.files.failCreate("MSG2.DAT", kErrPermissionDenied);
    if (rewriteFails) t.files.failCreate("KVTRF.TMP", kErrPermissionDenied);
    beginReading(t.station, "IW2BSR  ");
    registerHeader(t.station, kLine, kLine.substr(0, 5));
    CallState& c = testing::records(t.station.call);
    c.callActive = c.tncReady = c.connectSent = true;
    testing::enterStep(t.station.call, Step::Reading);
    for (const std::string text : {"de IK2XYZ-BBS>", "", "Testo uno", "de IK2XYZ-BBS>"}) {
      c.line = text;
      testing::handleCallLine(t.station.call);
    }
    // The text could not be stored: the message waits for the next call.
    const std::string sent = t.link.written();
    EXPECT_EQ(sent.find("B\r"), rewriteFails ? std::string::npos : sent.size() - 2) << sent;
    if (rewriteFails) {
      EXPECT_EQ(sent, "R 12345\r\x03" "D\r");
      EXPECT_EQ(t.station.call.summary().end, CallEnd::DiskError);
      EXPECT_FALSE(t.station.call.active());
    } else {
      EXPECT_NE(t.dir.read("RFIW2BSR").find("12345"), std::string::npos);
    }
  }
}

TEST_F(ReadingToTheEnd, PromptsAskForEachMessageThenSayGoodbye) {
  line(prompt);
  EXPECT_TRUE(t.station.call.state().line.empty());
  line("");
  line("Testo uno");
  line(prompt);
  line("Testo due");
  line(prompt);
  EXPECT_EQ(t.link.written(), "R 12345\rR   123\rB\r");
  // Both texts whole: both headers live, nothing left to read.
  EXPECT_EQ(record(2)[0], ' ');
  EXPECT_EQ(record(3)[0], ' ');
  EXPECT_FALSE(t.dir.exists("RFIW2BSR"));
  EXPECT_EQ(t.dir.read("MSG2.DAT"), "Testo uno\r\n");
  EXPECT_EQ(t.dir.read("MSG3.DAT"), "Testo due\r\n");
  EXPECT_EQ(t.station.call.step(), Step::Idle);
  EXPECT_EQ(t.station.reg.readIndex, 3);
  EXPECT_FALSE(t.station.reg.messageFile);
  EXPECT_EQ(record(1).substr(75, 1), "0");
  const std::string log = t.dir.read("KVT.LOG");
  EXPECT_NE(log.find(" Registro messaggio  2 12345\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Registro messaggio  3   123\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(":30 B\r\n"), std::string::npos) << log;
  EXPECT_EQ(t.waiter.totalPaused, 0.2);
}


// The bye closes the batch and brings the waiting messages' file up to the
// list in memory; it goes out even when the index cannot be opened.
TEST(EndingTheDialogue, SaysByeClosesTheBatchAndSavesTheWaitingList) {
  CallKit t;
  t.clock.setWall(WallTime{2026, 3, 5, 14, 7, 30});
  t.dir.write("KVT.MES", "\r\n");
  {
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(t.files.openRecords(kIndexName, index), 0);
    ControlRecord control;
    control.dirtyFlag = "1";
    ASSERT_EQ(writeControl(*index, control), 0);
  }
  Registration& reg = t.station.reg;
  reg.bbsCall = "IW2BSR";
  reg.waitingLoaded = true;
  reg.waitingUnsaved = true;
  reg.waiting = {ListedMessage{0, "  101", "  101 B lista"}};
  testing::enterStep(t.station.call, Step::Reading);

  testing::endDialogue(t.station.call, {});
  EXPECT_EQ(t.link.written(), "B\r");
  EXPECT_EQ(t.station.call.step(), Step::Idle);
  EXPECT_EQ(t.waiter.totalPaused, 0.2);
  EXPECT_EQ(t.dir.read("KVT.MES").substr(75, 1), "0");
  EXPECT_EQ(t.dir.read(readQueueName("IW2BSR")), encodeListedMessage(reg.waiting[0]) + "\r\n");
  EXPECT_FALSE(reg.waitingUnsaved);
  const std::string log = t.dir.read("KVT.LOG");
  EXPECT_NE(log.find(":30 B\r\n"), std::string::npos) << log;
  EXPECT_FALSE(t.dir.exists("KVT.ERR"));
}

TEST(EndingTheDialogue, AnIndexThatCannotBeOpenedStillSaysBye) {
  CallKit t;
  testing::enterStep(t.station.call, Step::Reading);
  t.files.failOpenRecords(kIndexName, kErrDiskFull);
  testing::endDialogue(t.station.call, {});
  EXPECT_EQ(t.link.written(), "B\r");
  EXPECT_EQ(t.station.call.step(), Step::Idle);
  EXPECT_NE(t.dir.read("KVT.ERR").find(" ERRORE  61 "), std::string::npos) << t.dir.read("KVT.ERR");
}

}  // namespace
}  // namespace kvt
