
#include "calls/call.h"

#include <gtest/gtest.h>

#include <functional>

#include "calls/transfer_test_support.h"
#include "core/wire.h"
#include "platform/errors.h"

namespace kvt {
namespace {

using FaultyStation = call_test::FaultyCall;
using transfer_test::ScriptedBbs;

const std::string kTitle25 = "A SUBJECT OF 25 LETTERS!!";

class Upload : public ::testing::Test {
 protected:
  // Runs a whole call from the first prompt to the bye.
  void call() {
    fs.startCall();
    bbs.prompt();
    bbs.run(st);
  }
  std::string log() const { return fs.dir.read("KVT.LOG"); }
  // Position of text in KVT.LOG, npos when missing.
  size_t logged(const std::string& text) const { return log().find(text); }

  FaultyStation fs;
  CallStation& st = fs.station;
  ScriptedBbs bbs{fs.link, fs.waiter};
};

// Two queued messages go out one per prompt with a single CR after the send
// command, so the BBS takes the subject as the subject; the prompt after the
// second deletes the queue and, on that same line, starts the file phase.
TEST_F(Upload, TwoQueuedMessagesThenTheFilePhase) {
  fs.storeMessage(2, "P ", "IW2BSR", "HELLO", "first line\r\nsecond line\r\n");
  fs.storeMessage(3, "B ", "TUTTI", kTitle25, "only line\r\n");
  fs.dir.write("MFIW2BSR", " 2 \r\n 3 \r\n");
  fs.dir.write("UFIW2BSR", "REPORT.TXT\r\n");
  fs.dir.write("REPORT.TXT", "r1\r\n");
  call();

  // The fields without the blanks that pad them in the base.
  const std::string hello = "HELLO";
  EXPECT_EQ(fs.link.written().substr(0, fs.link.written().find("L\r") + 2),
            "SP IW2BSR\r" + hello + "\rfirst line\rsecond line\r/EX\r"
            "SB TUTTI\r" + kTitle25 + "\ronly line\r/EX\r"
            "U REPORT.TXT\rr1\r"
            "L\r");
  ASSERT_EQ(bbs.messages.size(), 2u);
  EXPECT_FALSE(bbs.messages[0].cancelled);
  EXPECT_EQ(bbs.messages[0].subject, hello);
  EXPECT_EQ(bbs.messages[0].text, (std::vector<std::string>{"first line", "second line"}));
  EXPECT_FALSE(bbs.messages[1].cancelled);
  EXPECT_EQ(bbs.messages[1].subject, kTitle25);
  EXPECT_EQ(bbs.messages[1].text, (std::vector<std::string>{"only line"}));
  // Nothing of the messages reached the BBS as a command.
  EXPECT_EQ(bbs.commands, (std::vector<std::string>{"SP IW2BSR", "SB TUTTI", "U REPORT.TXT", "L", "B"}));

  // A pause between two text lines, none between the last one and "/EX".
  auto pausedAt = [&](const std::string& text) {
    for (const auto& l : bbs.lines) {
      if (l.text == text) return l.pausedBefore;
    }
    return -1.0;
  };
  EXPECT_DOUBLE_EQ(pausedAt("second line") - pausedAt("first line"), kSendPauseSeconds);
  EXPECT_DOUBLE_EQ(pausedAt("only line") - pausedAt(kTitle25), kSendPauseSeconds);

  EXPECT_FALSE(fs.dir.exists("MFIW2BSR"));
  EXPECT_FALSE(fs.dir.exists("UFIW2BSR"));
  ASSERT_NE(logged("KILL MFIW2BSR"), std::string::npos);
  EXPECT_LT(logged("KILL MFIW2BSR"), logged("U REPORT.TXT"));
  EXPECT_LT(logged("U REPORT.TXT"), logged("KILL UFIW2BSR"));
  EXPECT_TRUE(st.pending.messagesDone);
  EXPECT_TRUE(st.pending.uploadsDone);
  EXPECT_EQ(fs.errors(), std::vector<std::string>{});  // no DF list is no error
}

// What follows the subject for one message, by the state of its text.
TEST_F(Upload, MessageTextCases) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no text file
    std::string afterSubject;
    std::vector<std::string> errors;
  } cases[] = {
      {"one line, no pause before /EX", "hello\r\n", "hello\r/EX\r", {}},
      {"last line without its line end", "a\r\nb", "a\rb\r/EX\r", {}},
      {"empty lines kept", "a\r\n\r\nb\r\n", "a\r\rb\r/EX\r", {}},
      {"no line at all", "", "/EX\r", {}},
      {"text file missing: /EX alone", nullptr, "/EX\r", {"53 6810"}},
  };
  for (const Case& c : cases) {
    FaultyStation f;
    ScriptedBbs b(f.link, f.waiter);
    f.storeMessage(2, "P ", "IW2BSR", "T", c.text ? c.text : "");
    if (!c.text) f.disk.remove(messageFileName(2));
    f.dir.write("MFIW2BSR", " 2 \r\n");
    f.startCall();
    b.prompt();
    b.run(f.station);
    const std::string subject = "T\r";
    const std::string& wire = f.link.written();
    const size_t at = wire.find(subject);
    ASSERT_NE(at, std::string::npos) << c.name;
    EXPECT_EQ(wire.substr(at + subject.size(), c.afterSubject.size()), c.afterSubject) << c.name;
    EXPECT_EQ(wire.substr(at + subject.size() + c.afterSubject.size(), 2), "L\r") << c.name;
    ASSERT_EQ(b.messages.size(), 1u) << c.name;
    EXPECT_FALSE(b.messages[0].cancelled) << c.name;
    std::vector<std::string> errors = c.errors;
    EXPECT_EQ(f.errors(), errors) << c.name;
    // From the subject to "/EX": the subject's pause, then one between each
    // two text lines.
    double subjectAt = -1, exAt = -1;
    for (const auto& l : b.lines) {
      if (l.text == "T") subjectAt = l.pausedBefore;
      if (l.text == "/EX") exAt = l.pausedBefore;
    }
    const int lines = static_cast<int>(b.messages[0].text.size());
    EXPECT_DOUBLE_EQ(exAt - subjectAt, kSendPauseSeconds * (1 + std::max(lines - 1, 0))) << c.name;
  }
}

// The send command carries the route the message was composed with, and
// the addressee and subject without the blanks that pad them in the base;
// the default routing ("@I", no BBS typed) leaves the route to the BBS.
TEST_F(Upload, TheRouteGoesWithTheSendCommand) {
  fs.storeMessage(2, "P ", "IW2XYZ", "PROVA", "x\r\n", false, "@IW2BBS");
  fs.storeMessage(3, "B ", "ALL", "NOTIZIE", "y\r\n", false, "@ITA   ");
  fs.storeMessage(4, "P ", "IK1ZZZ", "DEFAULT", "z\r\n", false, "@I");
  fs.dir.write("MFIW2BSR", " 2 \r\n 3 \r\n 4 \r\n");
  call();
  EXPECT_EQ(bbs.commands, (std::vector<std::string>{"SP IW2XYZ @ IW2BBS", "SB ALL @ ITA", "SP IK1ZZZ", "L", "B"}));
  ASSERT_EQ(bbs.messages.size(), 3u);
  EXPECT_EQ(bbs.messages[0].subject, "PROVA");
}

// A queued message deleted since (or never stored) is passed over and leaves
// the queue; the next one goes out at the same prompt.
TEST_F(Upload, QueuedMessagesThatCannotBeSent) {
  fs.storeMessage(2, "P ", "IW2BSR", "GONE", "", true);
  fs.storeMessage(3, "P ", "IK2XYZ", "KEPT", "x\r\n");
  fs.dir.write("MFIW2BSR", " 2 \r\n 7 \r\n 3 \r\n");
  call();
  EXPECT_EQ(bbs.commands.front(), "SP IK2XYZ");
  ASSERT_EQ(bbs.messages.size(), 1u);
  EXPECT_EQ(bbs.messages[0].text, std::vector<std::string>{"x"});
  EXPECT_FALSE(fs.dir.exists("MFIW2BSR"));
  // Record 7 lies past the end of the index.
  EXPECT_EQ(fs.errors(), (std::vector<std::string>{"63 6800"}));
}

// An index that cannot be read says nothing about the queued messages: they
// stay queued (only those already sent leave the file) and go out, each once,
// at a later call.
TEST_F(Upload, UnreadableIndexKeepsTheQueue) {
  fs.storeMessage(2, "P ", "IW2BSR", "ONE", "x\r\n");
  fs.storeMessage(3, "P ", "IW2BSR", "TWO", "y\r\n");
  fs.storeMessage(4, "P ", "IW2BSR", "THREE", "z\r\n");
  fs.dir.write("MFIW2BSR", " 2 \r\n 3 \r\n 4 \r\n");
  // The disk fails once the first message has gone out.
  bbs.onCommand = [&](const std::string& command) {
    if (command.rfind("SP ", 0) == 0) fs.files.failRead(kIndexName, kErrDeviceIo);
  };
  call();
  ASSERT_EQ(bbs.messages.size(), 1u);
  EXPECT_EQ(bbs.messages[0].subject.substr(0, 3), "ONE");
  EXPECT_EQ(bbs.commands.back(), "B");
  EXPECT_TRUE(st.pending.messagesDone);
  EXPECT_EQ(fs.dir.read("MFIW2BSR"), " 3 \r\n 4 \r\n");
  EXPECT_EQ(logged("KILL MF"), std::string::npos);
  const std::vector<std::string> errors = fs.errors();
  ASSERT_GE(errors.size(), 1u);
  EXPECT_EQ(errors[0], "57 6800");

  bbs.onCommand = nullptr;
  fs.files.heal();
  bbs.messages.clear();
  bbs.reconnect();
  while (fs.link.hasIncoming()) testing::onSerialData(st);
  st.reader.dropPartial();
  call();
  ASSERT_EQ(bbs.messages.size(), 2u);
  EXPECT_EQ(bbs.messages[0].subject.substr(0, 3), "TWO");
  EXPECT_EQ(bbs.messages[1].subject.substr(0, 5), "THREE");
  EXPECT_FALSE(fs.dir.exists("MFIW2BSR"));
}

// A delivered message whose number cannot leave the "MF" file: the next
// command would tell the BBS it is done, so the call ends there without
// the bye, the link dropped; the message is sent again by the next call.
TEST_F(Upload, ADeliveredMessageThatCannotLeaveTheQueueEndsTheCall) {
  fs.storeMessage(2, "P ", "IW2BSR", "ONE", "x\r\n");
  fs.storeMessage(3, "P ", "IW2BSR", "TWO", "y\r\n");
  fs.dir.write("MFIW2BSR", " 2 \r\n 3 \r\n");
  fs.files.failCreate("MFIW2BSR.NEW", kErrDeviceIo);
  call();
  EXPECT_EQ(bbs.commands, std::vector<std::string>{"SP IW2BSR"});
  const std::string sent = fs.link.written();
  EXPECT_EQ(sent.substr(sent.size() - 3), "\x03" "D\r");
  EXPECT_EQ(sent.find("B\r"), std::string::npos);
  EXPECT_FALSE(st.call.active());
  EXPECT_EQ(st.call.summary().end, CallEnd::DiskError);
  EXPECT_EQ(st.call.summary().messagesSent, 1);
  EXPECT_EQ(fs.dir.read("MFIW2BSR"), " 2 \r\n 3 \r\n");
  EXPECT_NE(logged("esito errore su disco"), std::string::npos) << log();
}

// Two upload requests: one "U " per prompt, each followed by the whole file
// with a pause after every line, the name cut to 20 characters; the count
// of requests taken is reset when the phase ends.
TEST_F(Upload, TwoFileRequests) {
  fs.dir.write("UFIW2BSR", "A.TXT\r\n/pub/longer/remote.txt B.TXT\r\n");
  fs.dir.write("A.TXT", "a1\r\na2\r\na3");
  fs.dir.write("B.TXT", "b1\r\n");
  std::vector<int> countAtCommand;
  bbs.onCommand = [&](const std::string&) { countAtCommand.push_back(st.messageBase.transferCount()); };
  call();
  EXPECT_EQ(fs.link.written().substr(0, fs.link.written().find("L\r") + 2),
            "U A.TXT\ra1\ra2\ra3\rU /pub/longer/remote.t\rb1\rL\r");
  ASSERT_EQ(bbs.uploads.size(), 2u);
  EXPECT_EQ(bbs.uploads[0].second, (std::vector<std::string>{"a1", "a2", "a3"}));
  EXPECT_EQ(bbs.uploads[1].first, "/pub/longer/remote.t");
  EXPECT_EQ(bbs.uploads[1].second, std::vector<std::string>{"b1"});
  double firstAt = -1, listAt = -1;
  for (const auto& l : bbs.lines) {
    if (l.text == "U A.TXT") firstAt = l.pausedBefore;
    if (l.text == "L") listAt = l.pausedBefore;
  }
  EXPECT_DOUBLE_EQ(listAt - firstAt, 4 * kSendPauseSeconds);  // after every line sent
  EXPECT_EQ(countAtCommand, (std::vector<int>{1, 2, 0, 0}));  // U, U, L, B
  const ControlRecord c = fs.control();
  EXPECT_EQ(c.transferCount, 0);
  EXPECT_EQ(c.scheduleIndex, 1);
  EXPECT_FALSE(fs.dir.exists("UFIW2BSR"));
  EXPECT_NE(logged("KILL UFIW2BSR"), std::string::npos);
}

// The failure rows of the upload phases: each is logged in KVT.ERR and the
// call goes on to its list and bye.
TEST_F(Upload, Failures) {
  struct Case {
    const char* name;
    std::function<void(FaultyStation&)> setUp;
    std::string wire;  // up to the list command
    std::vector<std::string> errors;
    bool listFileLeft;
    const char* killed;  // logged "KILL " name, or nullptr
  } cases[] = {
      {"local file missing: no U for it, the next at once",
       [](FaultyStation& f) { f.dir.write("UFIW2BSR", "MISSING.TXT\r\nA.TXT\r\n"); },
       "U A.TXT\ra1\rL\r", {"53 6750"}, false, "KILL UFIW2BSR"},
      {"last local file missing: the phase ends on that prompt",
       [](FaultyStation& f) { f.dir.write("UFIW2BSR", "A.TXT\r\nMISSING.TXT\r\n"); },
       "U A.TXT\ra1\rL\r", {"53 6750"}, false, "KILL UFIW2BSR"},
      {"empty request list", [](FaultyStation& f) { f.dir.write("UFIW2BSR", ""); },
       "L\r", {"62 6700"}, false, "KILL UFIW2BSR"},
      {"request list that cannot be read stays for the next selection",
       [](FaultyStation& f) {
         f.dir.write("UFIW2BSR", "A.TXT\r\n");
         f.files.failOpenText("UFIW2BSR", kErrPermissionDenied);
       },
       "L\r", {"70 3680"}, true, nullptr},
      {"upload list that cannot be deleted",
       [](FaultyStation& f) {
         f.dir.write("UFIW2BSR", "A.TXT\r\n");
         f.files.failRemove("UFIW2BSR", kErrPermissionDenied);
       },
       "U A.TXT\ra1\rL\r", {"70 6760"}, true, "KILL UFIW2BSR"},
      {"message queue that cannot be deleted",
       [](FaultyStation& f) {
         f.storeMessage(2, "B ", "TUTTI", "T", "");
         f.dir.write("MFIW2BSR", " 2 \r\n");
         f.files.failRemove("MFIW2BSR", kErrPermissionDenied);
       },
       "SB TUTTI\rT\r/EX\rL\r", {"70 6820"}, true,
       "KILL MFIW2BSR"},
  };
  for (const Case& c : cases) {
    FaultyStation f;
    ScriptedBbs b(f.link, f.waiter);
    f.dir.write("A.TXT", "a1\r\n");
    c.setUp(f);
    f.startCall();
    b.prompt();
    b.run(f.station);
    const std::string& wire = f.link.written();
    EXPECT_EQ(wire.substr(0, wire.find("L\r") + 2), c.wire) << c.name;
    EXPECT_NE(wire.find("B\r"), std::string::npos) << c.name;
    EXPECT_EQ(f.errors(), c.errors) << c.name;
    EXPECT_EQ(f.dir.exists("UFIW2BSR") || f.dir.exists("MFIW2BSR"), c.listFileLeft) << c.name;
    const std::string log = f.dir.read("KVT.LOG");
    if (c.killed) {
      EXPECT_NE(log.find(c.killed), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(log.find("KILL UF"), std::string::npos) << c.name;
    }
    EXPECT_TRUE(f.station.pending.uploadsDone) << c.name;
    EXPECT_TRUE(f.station.pending.messagesDone) << c.name;
  }
}

// A call that ends while a message is under way leaves it counted as sent:
// the next call of the run goes on with the following one.
TEST_F(Upload, CallEndingMidMessageMovesOn) {
  fs.link.onWrite = nullptr;  // the BBS does not answer in the first call
  fs.storeMessage(2, "P ", "IW2BSR", "ONE", "x\r\n");
  fs.storeMessage(3, "P ", "IW2BSR", "TWO", "y\r\n");
  fs.dir.write("MFIW2BSR", " 2 \r\n 3 \r\n");
  fs.startCall();
  fs.link.feed(std::string(call_test::kPromptLine) + "\r");
  testing::onSerialData(st);
  EXPECT_EQ(st.call.step(), Step::SendHeader);
  // The TNC's notice where the BBS's subject question was due, then nothing:
  // no subject goes out into the TNC's command state, and the call ends.
  fs.link.feed("*** retry count exceeded\r");
  testing::onSerialData(st);
  fs.clock.advance(kLinkDoubtSeconds);
  testing::callOf(st).checkLinkDoubt();
  EXPECT_FALSE(st.call.state().callActive);
  EXPECT_EQ(fs.link.written().find("ONE  "), std::string::npos);

  ScriptedBbs later(fs.link, fs.waiter);
  testing::records(st.call).callActive = true;
  testing::enterStep(st.call, Step::Command);
  later.prompt();
  later.run(st);
  ASSERT_EQ(later.messages.size(), 1u);
  EXPECT_EQ(later.messages[0].subject.substr(0, 3), "TWO");
  EXPECT_FALSE(fs.dir.exists("MFIW2BSR"));
}

// An upload phase whose list is gone (never opened) ends without touching
// the file on disk: its requests were not served.
TEST_F(Upload, PhaseWithoutItsList) {
  fs.dir.write("UFIW2BSR", "A.TXT\r\n");
  fs.startCall();
  st.pending.uploadList.reset();
  testing::startUploads(st.call);
  EXPECT_EQ(fs.errors().back(), "52 6700");
  EXPECT_TRUE(st.pending.uploadsDone);
  EXPECT_EQ(st.call.step(), Step::Command);
  EXPECT_TRUE(fs.dir.exists("UFIW2BSR"));
  EXPECT_EQ(fs.link.written(), "");
}

}  // namespace
}  // namespace kvt
