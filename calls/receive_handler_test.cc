#include "calls/call.h"

#include <gtest/gtest.h>

#include "core/error_places.h"
#include "core/journal.h"
#include "app/test_station.h"
#include "core/wire.h"
#include "platform/errors.h"
#include "app/test_call_station.h"

namespace kvt {
namespace {

// A station in the middle of a call to I1ABC, notification on.
class ReceiveHandler : public ::testing::Test {
 protected:
  ReceiveHandler() {
    ScheduleEntry e;
    e.bbsCall = "I1ABC   ";
    e.node = "IW2NOD  ";
    e.software = "FBB     ";
    st.schedule.entries = {e};
    st.schedule.entryCount = 1;
    st.promptText = ">";
    st.stamps.date = "23/12/26";
    st.wire.setReceive(ReceiveMode::On);
    testing::records(st.call).callActive = true;
    testing::records(st.call).tncReady = true;
    testing::records(st.call).connectSent = true;
    st.tnc.monitorOn = false;
    testing::enterStep(st.call, Step::Command);
    st.pending.messagesDone = st.pending.uploadsDone = st.pending.downloadsDone = true;
  }
  void receive(std::string_view bytes) {
    ts.link.feed(bytes);
    testing::onSerialData(st);
  }
  std::string shown() const {
    std::string out;
    for (int r = 1; r < ts.screen.row(); ++r) out += ts.screen.rowTrimmed(r) + "|";
    return out;
  }
  TestStation ts;
  Station& st = ts.station;
};

// During a call at step Command with no prompt in sight nothing but the
// screen reacts, so the screen shows exactly how the bytes became lines.
TEST_F(ReceiveHandler, EmptyLineKeepsTheCallAlive) {
  testing::records(st.call).lastActivity = 0;
  ts.clock.advance(42);
  receive("\r");
  EXPECT_DOUBLE_EQ(st.call.state().lastActivity, ts.clock.monotonic());
  EXPECT_EQ(ts.screen.row(), 2);
}

struct NoticeCase {
  const char* name;
  Step step;
  std::string line;
  std::string wire;  // what the station sends in answer
  bool callActiveAfter;
  Step stepAfter;
  bool logged;
};

TEST_F(ReceiveHandler, ConnectionNotices) {
  const NoticeCase cases[] = {
      {"disconnected after the bye", Step::Idle, "*** DISCONNECTED", "MON ON\r\r", false, Step::Idle, true},
      // Outside the data steps the notice ends the call at once.
      {"disconnected in step Command", Step::Command, "*** DISCONNECTED", "MON ON\r\r", false, Step::Idle, true},
      {"disconnected while waiting for the node", Step::ViaNode, "*** DISCONNECTED", "MON ON\r\r", false, Step::Idle, true},
      {"node connected", Step::ViaNode, "*** CONNECTED to IW2NOD", "C I1ABC   \r", true, Step::Command, true},
      {"connected in step Command", Step::Command, "*** CONNECTED to I1ABC", "", true, Step::Command, false},
      {"busy", Step::ViaNode, "I1ABC Busy", "\x03\rD\r\rMON ON\r\r", false, Step::Idle, true},
      {"failure", Step::Command, "Link Failure with I1ABC", "\x03" "D\r", false, Step::Idle, true},
      {"retry count", Step::Command, "*** retry count exceeded", "\x03" "D\r", false, Step::Idle, true},
      // The BBS's words in a data step are never link events.
      {"busy in the subject question", Step::SendHeader, "the BBS is Busy today", "\r", true, Step::SendText, true},
      {"failure in an answer to a file", Step::Uploading, "Failure: no room", "", true, Step::Command, false},
      // The TNC's own notice in a data step is held back for now.
      {"disconnected in the subject question", Step::SendHeader, "*** DISCONNECTED", "", true, Step::SendHeader, false},
  };
  for (const auto& c : cases) {
    TestStation fresh;
    Station& s = fresh.station;
    s.schedule = st.schedule;
    s.promptText = st.promptText;
    s.wire.setReceive(ReceiveMode::On);
    testing::records(s.call) = st.call.state();
    testing::enterStep(s.call, c.step);
    fresh.link.feed(c.line + "\r");
    testing::onSerialData(s);
    EXPECT_EQ(fresh.link.written(), c.wire) << c.name;
    EXPECT_EQ(s.call.state().callActive, c.callActiveAfter) << c.name;
    EXPECT_EQ(s.call.step(), c.stepAfter) << c.name;
    EXPECT_EQ(fresh.dir.read("KVT.LOG").find(c.line) != std::string::npos, c.logged) << c.name;
    if (!c.callActiveAfter) {
      EXPECT_FALSE(s.call.state().tncReady) << c.name;
      EXPECT_FALSE(s.call.state().connectSent) << c.name;
      EXPECT_FALSE(s.call.state().screenValid) << c.name;
    }
    EXPECT_TRUE(s.reader.partial().empty()) << c.name;
    EXPECT_TRUE(s.call.state().line.empty()) << c.name;
  }
}

// In a data step a line that begins as the TNC's link-loss notices is held:
// more from the BBS makes it data, handed to the step before the next line;
// silence for kLinkDoubtSeconds ends the call as a lost link.
TEST_F(ReceiveHandler, TncNoticeInsideDataIsHeldUntilTheNextByteOrTheSilence) {
  testing::enterStep(st.call, Step::SendHeader);
  testing::transferOf(st.call).subjectToSend = "Riunione";
  receive("*** DISCONNECTED by a joke\r");
  EXPECT_EQ(ts.link.written(), "");
  EXPECT_TRUE(st.call.state().linkInDoubt);
  ts.clock.advance(kLinkDoubtSeconds - 1);
  receive("T");  // one byte, no line yet: the far end is there
  testing::callOf(st).checkLinkDoubt();
  EXPECT_FALSE(st.call.state().linkInDoubt);
  ts.clock.advance(60);
  testing::callOf(st).checkLinkDoubt();
  EXPECT_TRUE(st.call.state().callActive);
  receive("itle:\r");
  // The held line was the BBS's question: the subject answered it, and the
  // line after it was the request for the text.
  EXPECT_EQ(ts.link.written(), "Riunione\r/EX\r");
  EXPECT_EQ(st.call.step(), Step::Command);
  const std::string log = ts.dir.read("KVT.LOG");
  EXPECT_LT(log.find("*** DISCONNECTED by a joke"), log.find("Riunione"));

  // Two notices, then silence: one lost link, logged as the TNC said it.
  TestStation other;
  Station& s = other.station;
  s.schedule = st.schedule;
  s.promptText = st.promptText;
  s.wire.setReceive(ReceiveMode::On);
  s.call.reset();
  testing::records(s.call).callActive = testing::records(s.call).tncReady = testing::records(s.call).connectSent = true;
  testing::enterStep(s.call, Step::Reading);
  other.link.feed("*** retry count exceeded\r*** DISCONNECTED\r");
  testing::onSerialData(s);
  EXPECT_TRUE(s.call.state().callActive);
  other.clock.advance(kLinkDoubtSeconds);
  testing::callOf(s).checkLinkDoubt();
  EXPECT_FALSE(s.call.state().callActive);
  EXPECT_FALSE(s.call.state().linkInDoubt);
  EXPECT_EQ(other.link.written(), "MON ON\r\r");
  const std::string lost = other.dir.read("KVT.LOG");
  EXPECT_LT(lost.find("*** retry count exceeded"), lost.find("*** DISCONNECTED"));
}

// A link that fails under a call (device unplugged, server gone) ends it at
// the next pass; and a software TNC's own disconnect report needs no wait.
TEST_F(ReceiveHandler, LinkFailureAndCertainLossEndTheCallAtOnce) {
  testing::enterStep(st.call, Step::Reading);
  testing::callOf(st).loseLink();
  EXPECT_FALSE(st.call.state().callActive);
  EXPECT_NE(ts.dir.read("KVT.LOG").find("Collegamento perso"), std::string::npos);

  testing::records(st.call).callActive = true;
  testing::enterStep(st.call, Step::Downloading);
  receive("*** retry count exceeded\r");
  EXPECT_TRUE(st.call.state().callActive);
  ts.link.linkLost = true;
  receive("*** DISCONNECTED\r");
  EXPECT_FALSE(st.call.state().callActive);
  EXPECT_FALSE(st.call.state().linkInDoubt);
  EXPECT_EQ(ts.link.written(), "MON ON\r\r");
  const std::string log = ts.dir.read("KVT.LOG");
  EXPECT_LT(log.find("*** retry count exceeded"), log.find("*** DISCONNECTED"));
}

TEST_F(ReceiveHandler, MonitorAnswerMakesTheTncReady) {
  testing::records(st.call).tncReady = false;
  testing::records(st.call).connectSent = false;
  testing::enterStep(st.call, Step::Idle);
  receive("MONITOR was ON\r");
  EXPECT_TRUE(st.call.state().tncReady);
  EXPECT_TRUE(st.call.state().callActive);
  EXPECT_EQ(ts.link.written(), "");
}

TEST_F(ReceiveHandler, NoticesBetweenCallsGoToTheMonitorOnly) {
  st.call.reset();
  st.tnc.monitorOn = true;
  st.config.tncKind = 'K';
  receive("I1ABC Busy\rFailure\rMONITOR was ON\r*** CONNECTED\r");
  EXPECT_EQ(ts.link.written(), "");
  EXPECT_FALSE(st.call.state().tncReady);
  EXPECT_EQ(st.call.step(), Step::Idle);
  EXPECT_FALSE(ts.dir.exists("KVT.LOG"));
}

// Between calls the handler switches the TNC's monitor on before the first
// line reaches the monitor, once, for every kind of TNC.
TEST_F(ReceiveHandler, MonitorIsSwitchedOnOnceBeforeTheFirstLine) {
  for (const char kind : {'K', 'T', ' '}) {
    SCOPED_TRACE(kind);
    TestStation fresh;
    Station& s = fresh.station;
    s.config.tncKind = kind;
    s.wire.setReceive(ReceiveMode::On);
    EXPECT_EQ(testing::callOf(s).handleReceivedLine("IW0ABC>IK0XY: <RR1>"), kind == 'K');
    EXPECT_TRUE(s.tnc.monitorOn);
    EXPECT_EQ(fresh.link.written(), "MON ON\r\r");
    testing::callOf(s).handleReceivedLine("IW0ABC>IK0XY: <RR2>");
    EXPECT_EQ(fresh.link.written(), "MON ON\r\r");
    EXPECT_EQ(s.traffic.frameTally, kind == 'K' ? 2 : 0);
  }
}

TEST_F(ReceiveHandler, MonitorOfOtherKindsEndsTheNotificationAfterEachLine) {
  st.call.reset();
  st.tnc.monitorOn = true;
  st.config.tncKind = ' ';
  receive("first\rsecond\r");
  EXPECT_TRUE(ts.link.hasIncoming());  // "second" waits for the next notification
  EXPECT_EQ(st.reader.partial(), "first");   // that monitor leaves the line in place
  testing::onSerialData(st);
  EXPECT_FALSE(ts.link.hasIncoming());
}

TEST_F(ReceiveHandler, SubjectAnswersTheSendHeaderStep) {
  testing::enterStep(st.call, Step::SendHeader);
  testing::transferOf(st.call).subjectToSend = "Riunione sabato";
  receive("Title of message:\r");
  EXPECT_EQ(ts.link.written(), "Riunione sabato\r");
  EXPECT_EQ(st.call.step(), Step::SendText);
  EXPECT_DOUBLE_EQ(ts.waiter.totalPaused, kSendPauseSeconds);
  const std::string log = ts.dir.read("KVT.LOG");
  EXPECT_LT(log.find("Title of message:"), log.find("Riunione sabato"));
}

TEST_F(ReceiveHandler, PromptWithNothingQueuedStartsTheList) {
  receive("de I1ABC>\r");
  EXPECT_EQ(st.call.step(), Step::Listing);
  EXPECT_EQ(ts.link.written(), "L\r");
  EXPECT_EQ(ts.dir.read("KVT.LOG"), "23/12/26 10:00:00 de I1ABC>\r\n23/12/26 10:00:00 L\r\n");
}

// A message phase with nothing left in its list hands the same prompt on:
// one prompt line ends that phase and starts the list.
TEST_F(ReceiveHandler, EmptyMessagePhaseHandsThePromptOn) {
  st.pending.messagesDone = false;
  receive("de I1ABC>\r");
  EXPECT_TRUE(st.pending.messagesDone);
  EXPECT_EQ(st.call.step(), Step::Listing);
  EXPECT_EQ(ts.link.written(), "L\r");
  // Logged by the message phase's test and again by the list's.
  EXPECT_EQ(ts.dir.read("KVT.LOG"),
            "23/12/26 10:00:00 de I1ABC>\r\n23/12/26 10:00:00 de I1ABC>\r\n23/12/26 10:00:00 L\r\n");
}

TEST_F(ReceiveHandler, EmptyPromptTextMatchesNothing) {
  st.promptText.clear();
  receive("any line at all\r");
  EXPECT_EQ(st.call.step(), Step::Command);
  EXPECT_EQ(ts.link.written(), "");
}

TEST_F(ReceiveHandler, ReadFailureKeepsThePartialLine) {
  receive("abc");
  ts.link.readFails = true;
  ASSERT_EQ(st.wire.receive(), ReceiveMode::On);
  testing::serviceLink(st);
  EXPECT_FALSE(ts.link.isOpen());
  EXPECT_TRUE(st.loop.restartPass);
  EXPECT_EQ(st.reader.partial(), "abc");
  EXPECT_NE(ts.dir.read("KVT.ERR").find("ERRORE  57  IN RIGA  820  abc 3 \r\n"), std::string::npos);

  ts.link.readFails = false;
  std::string message;
  ts.link.open(PortAddress{}, message);
  receive("def\r");
  EXPECT_EQ(ts.screen.rowTrimmed(1), "abcdef");
}

TEST_F(ReceiveHandler, NotificationOnlyWhenOnAndNeverReentered) {
  ts.link.feed("x\r");
  for (ReceiveMode mode : {ReceiveMode::Held, ReceiveMode::Off}) {
    st.wire.setReceive(mode);
    testing::serviceLink(st);
    EXPECT_TRUE(ts.link.hasIncoming());
  }
  st.wire.setReceive(ReceiveMode::On);
  // Inside a notification (a line being handled) neither reads.
  struct Inside final : LineSink {
    explicit Inside(TestStation& t) : ts(t) {}
    LineDone onLine(std::string_view line) override {
      testing::callOf(ts.station).handleReceivedLine(line);
      testing::serviceLink(ts.station);
      testing::onSerialData(ts.station);
      stillWaiting = ts.link.hasIncoming();
      return LineDone::Stop;
    }
    TestStation& ts;
    bool stillWaiting = false;
  } inside(ts);
  ts.link.feed("w\r");
  ASSERT_EQ(st.reader.read(inside), ReadOutcome::Done);
  EXPECT_TRUE(inside.stillWaiting);
  testing::serviceLink(st);
  EXPECT_FALSE(ts.link.hasIncoming());
  EXPECT_EQ(ts.screen.rowTrimmed(1), "x");
  EXPECT_EQ(ts.screen.rowTrimmed(2), "w");
}

TEST_F(ReceiveHandler, EndCallKeepsThePhaseFlags) {
  st.pending.messagesDone = false;
  st.pending.uploadsDone = true;
  st.pending.downloadsDone = false;
  testing::records(st.call).screenValid = true;
  st.tnc.monitorOn = true;
  testing::callOf(st).endCall();
  const CallState& c = st.call.state();
  EXPECT_FALSE(c.callActive || c.tncReady || c.connectSent || c.screenValid || st.tnc.monitorOn);
  EXPECT_EQ(c.step, Step::Idle);
  EXPECT_FALSE(st.pending.messagesDone);
  EXPECT_TRUE(st.pending.uploadsDone);
  EXPECT_FALSE(st.pending.downloadsDone);
}

// A channel that never runs dry, each byte costing 20 us of (fake) work:
// every notification hands back after its 50 ms slice, and the lines go on
// where they stopped, none lost or reordered.
}  // namespace
}  // namespace kvt
