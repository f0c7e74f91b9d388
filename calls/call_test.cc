#include "calls/call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_link.h"
#include "platform/keyboard.h"
#include "platform/memory_files.h"
#include "platform/port_address.h"
#include "platform/tone.h"
#include "platform/waiter.h"

namespace kvt {
namespace {

// A call on its own parts and fakes, with no station anywhere: the bytes
// go in over the fake link and through the line reader into Call::onLine.
struct LoneCall {
  FakeClock clock;
  FakeLink link;
  Screen screen;
  FakeKeyboard keyboard;
  MemoryFiles files;
  FakeTone tone;
  FakeWaiter waiter{clock, keyboard, link};
  PortAddress port;
  Stamps stamps{"23/12/26", "10:00:00"};
  Notices notices;
  LinkHealth health;
  Journal journal{files, clock, stamps, notices, screen};
  Wire wire{link, screen, waiter, journal, port, health};
  LineReader reader{link, clock, wire, journal, health, port};
  MessageBase base{files, journal};
  CallState call;
  TransferState transfer;
  Registration reg;
  PendingList pending;
  Schedule schedule;
  const SoftwareProfile* profile = nullptr;
  std::string promptText = "de I1ABC>";
  TncSetup tnc;
  Config config;
  TrafficTable traffic;
  MmlState tune;

  LoneCall() {
    std::string message;
    link.open(PortAddress{}, message);
    wire.setReceive(ReceiveMode::On);
    ScheduleEntry entry;
    entry.bbsCall = "I1ABC";
    schedule.entries.push_back(entry);
    call.callActive = call.tncReady = true;
    pending.messagesDone = pending.uploadsDone = pending.downloadsDone = true;
  }
  Call theCall() {
    return Call(CallParts{call, transfer, reader, wire, journal, notices, base, reg, pending, files, screen, clock, link,
                          schedule, profile, promptText, tnc, config.myCall,
                          TrafficMonitor(traffic, tune, config, screen, clock, tone, waiter)});
  }
  void receive(const std::string& bytes) {
    link.feed(bytes);
    Call c = theCall();
    while (link.hasIncoming()) ASSERT_EQ(reader.read(c), ReadOutcome::Done);
  }
};

// In every step where the BBS sends data, a line holding the TNC's link
// words is the BBS's data: the call goes on, nothing ends the link, the
// monitor stays off.
TEST(LoneCall, LinkWordsInADataLineStayData) {
  const std::vector<std::string> lines = {"I1ABC Busy", "Link Failure with I1ABC", "*** CONNECTED to IW2XYZ",
                                          "Busy Failure *** CONNECTED"};
  for (const int step : {Listing, Reading, Downloading, Uploading, SendHeader, SendText}) {
    for (const std::string& line : lines) {
      SCOPED_TRACE(std::to_string(step) + ": " + line);
      LoneCall t;
      t.call.step = step;
      t.transfer.subjectToSend = "Oggetto";
      if (step == Downloading) {
        t.transfer.downloadTempName = "KVTDL.TMP";
        ASSERT_EQ(t.files.openWrite("KVTDL.TMP", Files::Mode::Create, t.transfer.downloadFile), 0);
      }
      if (step == Listing || step == Reading) t.base.open(0, {});
      t.receive(line + "\r");
      EXPECT_TRUE(t.call.callActive);
      EXPECT_EQ(t.link.written().find('\x03'), std::string::npos) << t.link.written();
      EXPECT_EQ(t.link.written().find("MON ON"), std::string::npos);
      EXPECT_EQ(t.link.written().find("C I1ABC"), std::string::npos);
      EXPECT_NE(t.call.step, Idle);
      EXPECT_TRUE(t.reader.partial().empty());
      EXPECT_EQ(t.screen.rowTrimmed(1), line);
      if (step == Downloading) {
        t.transfer.downloadFile->close();
        EXPECT_EQ(t.files.contents("KVTDL.TMP"), line + "\r\n");  // the line is the file's
      }
    }
  }
}

// Outside the data steps the same words are the TNC's: "Busy" ends the call
// and hands the link back to the monitor.
TEST(LoneCall, LinkWordsOutsideTheDataStepsEndTheCall) {
  LoneCall t;
  t.call.step = Command;
  t.receive("I1ABC Busy\rafter\r");
  EXPECT_FALSE(t.call.callActive);
  EXPECT_EQ(t.link.written(), "\x03\rD\r\rMON ON\r\r");
  EXPECT_TRUE(t.tnc.monitorOn);
}

}  // namespace
}  // namespace kvt
