#include "calls/call.h"

#include "calls/test_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_link.h"
#include "platform/keyboard.h"
#include "platform/memory_files.h"
#include "platform/port_address.h"
#include "platform/tone.h"
#include "platform/waiter.h"
#include "tnc/agw_tnc.h"

namespace kvt {
namespace {

using testing::LoneCall;

// In every step where the BBS sends data, a line holding the TNC's link
// words is the BBS's data: the call goes on, nothing ends the link, the
// monitor stays off.
TEST(LoneCall, LinkWordsInADataLineStayData) {
  const std::vector<std::string> lines = {"I1ABC Busy", "Link Failure with I1ABC", "*** CONNECTED to IW2XYZ",
                                          "Busy Failure *** CONNECTED"};
  for (const Step step : {Step::Listing, Step::Reading, Step::Downloading, Step::Uploading, Step::SendHeader, Step::SendText}) {
    for (const std::string& line : lines) {
      SCOPED_TRACE(std::to_string(static_cast<int>(step)) + ": " + line);
      LoneCall t;
      testing::enterStep(t.call, step);
      testing::transferOf(t.call).subjectToSend = "Oggetto";
      if (step == Step::Downloading) {
        testing::transferOf(t.call).downloadTempName = "KVTDL.TMP";
        ASSERT_EQ(t.files.openWrite("KVTDL.TMP", Files::Mode::Create, testing::transferOf(t.call).downloadFile), 0);
      }
      if (step == Step::Listing || step == Step::Reading) t.base.open(0, {});
      t.receive(line + "\r");
      EXPECT_TRUE(t.call.state().callActive);
      EXPECT_EQ(t.link.written().find('\x03'), std::string::npos) << t.link.written();
      EXPECT_EQ(t.link.written().find("MON ON"), std::string::npos);
      EXPECT_EQ(t.link.written().find("C I1ABC"), std::string::npos);
      EXPECT_NE(t.call.step(), Step::Idle);
      EXPECT_TRUE(t.reader.partial().empty());
      EXPECT_EQ(t.screen.rowTrimmed(1), line);
      if (step == Step::Downloading) {
        testing::transferOf(t.call).downloadFile->close();
        EXPECT_EQ(t.files.contents("KVTDL.TMP"), line + "\r\n");  // the line is the file's
      }
    }
  }
}

// Outside the data steps the same words are the TNC's: "Busy" ends the call
// and hands the link back to the monitor.
TEST(LoneCall, LinkWordsOutsideTheDataStepsEndTheCall) {
  LoneCall t;
  testing::enterStep(t.call, Step::Command);
  t.receive("I1ABC Busy\rafter\r");
  EXPECT_FALSE(t.call.state().callActive);
  EXPECT_EQ(t.link.written(), "\x03\rD\r\rMON ON\r\r");
  EXPECT_TRUE(t.tnc.monitorOn);
}


// One row of the transition table atop calls/call.h: the call stands at
// `from` (with the transfer phases' work as given), one line or event comes,
// and the call stands at `to`, having written `wrote` to the TNC.
struct Transition {
  const char* row;
  Step from;
  std::string line;     // received, CR-ended; empty: the time-out instead
  bool linkReports;     // the link itself reports the loss (takeLinkLoss)
  Step to;
  bool activeAfter;
  std::string wrote;    // found in what the station wrote
};

TEST(CallSteps, Transitions) {
  const Transition rows[] = {
      {"node connected", Step::ViaNode, "*** CONNECTED to IW2NOD", false, Step::Command, true, "C I1ABC\r"},
      {"prompt, nothing to deliver", Step::Command, "de I1ABC>", false, Step::Listing, true, "L\r"},
      {"subject asked", Step::SendHeader, "Title:", false, Step::SendText, true, "Oggetto\r"},
      {"subject refused", Step::SendHeader, "NO, refused", false, Step::Command, true, ""},
      {"text asked", Step::SendText, "Enter text", false, Step::Command, true, "/EX\r"},
      {"upload answered", Step::Uploading, "ok", false, Step::Command, true, ""},
      {"upload refused", Step::Uploading, "NO file", false, Step::Command, true, ""},
      {"upload answered by the prompt: on to the list", Step::Uploading, "de I1ABC>", false, Step::Listing, true,
       "L\r"},
      {"list line", Step::Listing, "  123 B  1234 ALL    @ITA  IW2XYZ 0101 subject", false, Step::Listing, true, ""},
      {"list ends: the first is asked for", Step::Listing, "  123 B  1234 ALL    @ITA  IW2XYZ 0101 subject\rde I1ABC>",
       false, Step::Reading, true, "R   123\r"},
      {"list ends with nothing listed: the bye", Step::Listing, "de I1ABC>", false, Step::Idle, true, "B\r"},
      {"last text ends", Step::Reading, "de I1ABC>", false, Step::Idle, true, "B\r"},
      {"a text line", Step::Reading, "some text", false, Step::Reading, true, ""},
      {"disconnected outside the data", Step::Command, "*** DISCONNECTED", false, Step::Idle, false, "MON ON\r"},
      {"busy", Step::Command, "I1ABC Busy", false, Step::Idle, false, "\x03\rD\r\r"},
      {"failure", Step::ViaNode, "Link Failure with I1ABC", false, Step::Idle, false, "\x03" "D\r"},
      {"retries given up", Step::Command, "*** retry count exceeded", false, Step::Idle, false, "\x03" "D\r"},
      {"link-loss words in the data: held", Step::Reading, "*** DISCONNECTED", false, Step::Reading, true, ""},
      {"the link's own loss in the data", Step::Reading, "*** DISCONNECTED", true, Step::Idle, false, "MON ON\r"},
      {"the link's own loss in the list", Step::Listing, "*** DISCONNECTED", true, Step::Idle, false, "MON ON\r"},
      {"time-out", Step::Downloading, "", false, Step::Idle, false, "\x03\rd\r"},
  };
  for (const Transition& r : rows) {
    SCOPED_TRACE(r.row);
    LoneCall t;
    SoftwareProfile profile;
    profile.refuseText = "NO";
    t.profile = &profile;
    testing::enterStep(t.call, r.from);
    testing::transferOf(t.call).subjectToSend = "Oggetto";
    if (r.from == Step::Listing || r.from == Step::Reading) t.base.open(0, {});
    if (r.line.empty()) {
      t.clock.advance(kCallTimeoutSeconds + 1);
      EXPECT_TRUE(t.call.checkTimeout(t.clock.monotonic()));
    } else {
      t.link.linkLost = r.linkReports;
      t.receive(r.line + "\r");
    }
    EXPECT_EQ(t.call.step(), r.to);
    EXPECT_EQ(t.call.active(), r.activeAfter);
    EXPECT_NE(t.link.written().find(r.wrote), std::string::npos) << t.link.written();
  }
}

// A link lost while the BBS's line had no end yet (fbb killed in
// mid-download, the channel gone): the played TNC's report comes as a line of
// its own, so the call ends at once as a lost link and says so in KVT.LOG,
// instead of taking "riga 33 hhh*** DISCONNECTED" as data and waiting for
// the time-out.
TEST(CallSteps, ALinkLostInMidLineEndsTheCallAtOnce) {
  for (const bool retryOut : {false, true}) {
    SCOPED_TRACE(retryOut ? "retries given up" : "disconnected");
    LoneCall t;
    testing::enterStep(t.call, Step::Reading);
    t.base.open(0, {});
    AgwTnc tnc("IW2ABC", 1);
    tnc.start();
    AgwFrame f;
    f.kind = 'X';
    f.callFrom = "IW2ABC";
    f.data = "\x01";
    tnc.serverFrame(f);
    tnc.stationBytes("C I1ABC\r");
    f = AgwFrame{};
    f.kind = 'C';
    f.callFrom = "I1ABC";
    f.callTo = "IW2ABC";
    f.data = std::string("*** CONNECTED With Station I1ABC\r") + '\0';
    tnc.serverFrame(f);
    f.kind = 'D';
    f.data = "riga 32\rriga 33 hhh";
    tnc.serverFrame(f);
    t.receive(tnc.takeText());
    ASSERT_TRUE(t.call.active());
    f.kind = 'd';
    f.data = std::string(retryOut ? "*** DISCONNECTED RETRYOUT With I1ABC\r" : "*** DISCONNECTED From Station I1ABC\r") +
             '\0';
    tnc.serverFrame(f);
    t.link.linkLost = tnc.takeLinkLoss();
    t.receive(tnc.takeText());
    EXPECT_FALSE(t.call.active());
    EXPECT_EQ(t.call.step(), Step::Idle);
    const std::string log = t.files.contents("KVT.LOG");
    EXPECT_NE(log.find("*** DISCONNECTED"), std::string::npos) << log;
    EXPECT_EQ(log.find("hhh*** "), std::string::npos) << log;
    if (retryOut) {
      EXPECT_NE(log.find("*** retry count exceeded"), std::string::npos) << log;
    }
  }
}

}  // namespace
}  // namespace kvt
