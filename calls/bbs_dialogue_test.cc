#include "calls/bbs_dialogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "calls/call.h"
#include "calls/test_call.h"
#include "calls/test_call_files.h"
#include "store/message_index.h"
#include "store/pending_lists.h"
#include "store/registration.h"
#include "store/test_profile.h"

namespace kvt {
namespace {

using call_test::errLines;
using call_test::lines;

TEST(MessageLineTest, FirstFiveColumns) {
  struct Case {
    const char* candidate;
    bool message;
  };
  const Case cases[] = {
      {"12345", true},   // five digits
      {"  123", true},   // two blanks and three digits
      {"1234 ", false},  // four digits and a blank
      {"12 AB", false},  // two digits, a blank and two letters
      {"A 123", true},   // a letter, a blank and three digits
      {"A1234", false},  // a letter and four digits
      {"Msg# ", false},  // a column heading
      {"DATE ", false},
      {"     ", false},
      {"", false},
      {"12", true},  // a short line: what there is
      // A control byte is not forgiven in the first column: it would go back
      // to the TNC inside the read command.
      {"\x03 123", false},  // Ctrl-C: the TNC's command mode
      {"\x13 123", false},  // Ctrl-S: stops the TNC's output
      {"\n 123", false},
      {"\x7f 123", false},
      {"\xb0 123", true},  // a high byte is a character like a letter
  };
  for (const Case& c : cases) EXPECT_EQ(isMessageLine(c.candidate), c.message) << '"' << c.candidate << '"';
}

// A BBS at the other end of the fake TNC: answers "L" with its list, each
// "R " with the message's text, every command with its prompt, "B" with the
// end of the link.
struct ScriptedBbs {
  std::string prompt = "de IK2XYZ-BBS>";
  std::vector<std::string> list;
  std::map<std::string, std::vector<std::string>> texts;  // by the 5 characters
  std::string hangUpOn;  // a number whose reading the link does not survive
  std::vector<std::string> commands;
  std::string wireAtBye;  // what the station sent in this call, up to its bye
  size_t wireStart = 0;
  std::function<void(const std::string&)> onCommand;

  void attach(FakeLink& link) {
    link.onWrite = [this, &link](std::string_view bytes) {
      for (char c : bytes) {
        if (c != '\r') {
          pending_ += c;
          continue;
        }
        const std::string command = pending_;
        pending_.clear();
        commands.push_back(command);
        if (onCommand) onCommand(command);
        answer(link, command);
      }
    };
  }

 private:
  void answer(FakeLink& link, const std::string& command) {
    if (command == "L") {
      for (const std::string& line : list) link.feed(line + "\r");
      link.feed(prompt + "\r");
    } else if (command.rfind("R ", 0) == 0) {
      const std::string number = command.substr(2);
      for (const std::string& line : texts[number]) link.feed(line + "\r");
      link.feed(number == hangUpOn ? "*** retry count exceeded\r" : prompt + "\r");
    } else if (command == "B") {
      wireAtBye = link.written().substr(wireStart);
      link.feed("*** DISCONNECTED\r");
    }
  }
  std::string pending_;
};

ScheduleEntry entryFor(const std::string& call) {
  ScheduleEntry e;
  e.bbsCall = call;
  e.callMinSec = "1500";
  e.software = "FBB     ";
  e.fromHour = "00";
  e.toHour = "23";
  return e;
}

class Call : public ::testing::Test {
 protected:
  Call() {
    t.clock.setWall(WallTime{2026, 3, 5, 14, 7, 0});
    t.dir.write("KVT.MES", "\r\n");
    t.station.config.profiles = {listTestProfile()};
    t.station.schedule.entries = {entryFor("IK2XYZ  "), entryFor("I1ABC   ")};
    t.station.schedule.entryCount = 2;
    select(1);
    t.station.wire.setReceive(ReceiveMode::On);
    bbs.list = {
        "Msg#  TS  Size To      @ BBS  From    Title",
        "12345 B   1234 TUTTI   @ITA   IW2BSR  Riunione di sezione",
        "  123 P    210 I1ABC   @IK2XY IW2BSR  Saluti",
        "A 456 B  56789 TUTTI   @EU    IK2XYZ  Contest di marzo",
    };
    bbs.texts["12345"] = {"Sabato alle 21.", "73 de IW2BSR"};
    bbs.texts["  123"] = {"Ciao!"};
    bbs.texts["A 456"] = {"Regolamento:", "", "fine"};
    bbs.attach(t.link);
  }
  void select(int entry) {
    t.station.schedule.currentEntry = entry;
    selectEntryOf(t.station);
  }
  // What the main loop and the TNC do up to the first prompt; then the link
  // is serviced until the BBS has nothing more to say.
  void runCall() {
    testing::underWay(t.station.call, Step::Command);
    bbs.commands.clear();
    bbs.wireAtBye.clear();
    bbs.wireStart = t.link.written().size();
    t.link.feed("*** CONNECTED to IK2XYZ\r" + bbs.prompt + "\r");
    for (int i = 0; i < 100 && t.link.hasIncoming(); ++i) testing::serviceLink(t.station);
  }
  std::string record(int n) { return t.dir.read("KVT.MES").substr(static_cast<size_t>(n - 1) * 128, 128); }
  int lastNumber() {
    float f = 0;
    std::memcpy(&f, t.dir.read("KVT.MES").data() + 65, 4);
    return static_cast<int>(f);
  }

  CallKit t;
  ScriptedBbs bbs;
};

TEST_F(Call, ListsReadsEveryMessageAndSaysGoodbye) {
  std::vector<char> dirtyAtReads;
  bbs.onCommand = [&](const std::string& command) {
    if (command.rfind("R ", 0) == 0) dirtyAtReads.push_back(t.dir.read("KVT.MES")[75]);
  };
  runCall();

  EXPECT_EQ(bbs.wireAtBye, "L\rR 12345\rR   123\rR A 456\rB\r");
  EXPECT_EQ(t.dir.read("MSG2.DAT"), "Sabato alle 21.\r\n73 de IW2BSR\r\n");
  EXPECT_EQ(t.dir.read("MSG3.DAT"), "Ciao!\r\n");
  EXPECT_EQ(t.dir.read("MSG4.DAT"), "Regolamento:\r\n\r\nfine\r\n");
  EXPECT_FALSE(t.dir.exists("MSG5.DAT"));
  EXPECT_EQ(t.dir.read("KVT.MES").size(), 4u * 128);
  EXPECT_EQ(record(3).substr(0, 40), " P IW2BSR  I1ABC   @IK2XY  05/03/2614:07");
  EXPECT_EQ(record(4).substr(69, 6), " 56789");
  EXPECT_EQ(lastNumber(), 4);

  EXPECT_EQ(dirtyAtReads, (std::vector<char>{'1', '1', '1'}));
  EXPECT_EQ(record(1)[75], '0');
  EXPECT_EQ(t.station.reg.listIndex, 4);
  EXPECT_EQ(t.station.reg.readIndex, 4);
  EXPECT_FALSE(t.station.messageBase.isOpen());
  EXPECT_FALSE(t.station.reg.messageFile);
  EXPECT_FALSE(t.station.call.state().callActive);

  const std::string log = t.dir.read("KVT.LOG");
  for (const char* text : {" L\r\n", " Registro testata messaggio  2 12345\r\n", " Registro testata messaggio  3   123\r\n",
                           " Registro messaggio  4 A 456\r\n", " B\r\n"}) {
    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  }
}

TEST_F(Call, AnEmptyListGivesTheByeAtOnce) {
  bbs.list = {"Nessun messaggio"};
  runCall();
  EXPECT_EQ(bbs.wireAtBye, "L\rB\r");
  EXPECT_FALSE(t.dir.exists("MSG2.DAT"));
  EXPECT_EQ(record(1)[75], '0');
  EXPECT_EQ(t.station.reg.listIndex, 1);
}

// A call cut off while a text arrives: that text is not kept, its header
// is not live, and the next call to the same BBS asks for it again first.
TEST_F(Call, ASecondCallToTheSameBbsReadsTheLeftoversFirst) {
  bbs.hangUpOn = "12345";
  runCall();
  ASSERT_GE(bbs.commands.size(), 2u);
  EXPECT_EQ(bbs.commands[1], "R 12345");
  EXPECT_TRUE(bbs.wireAtBye.empty());
  // The notice came in the middle of the text: held back, and with nothing
  // after it the call ends as a lost link.
  EXPECT_TRUE(t.station.call.state().callActive);
  t.clock.advance(kLinkDoubtSeconds - 0.5);
  testing::callOf(t.station).checkLinkDoubt();
  EXPECT_TRUE(t.station.call.state().callActive);
  t.clock.advance(0.5);
  testing::callOf(t.station).checkLinkDoubt();
  EXPECT_FALSE(t.station.call.state().callActive);
  EXPECT_EQ(record(1)[75], '1');
  for (int n = 2; n <= 4; ++n) EXPECT_EQ(record(n)[0], 'D') << n;
  EXPECT_FALSE(t.dir.exists("MSG2.DAT"));
  EXPECT_EQ(t.dir.read("RFIK2XYZ"), lines({"2:12345:" + bbs.list[1], "3:  123:" + bbs.list[2], "4:A 456:" + bbs.list[3]}));

  bbs.hangUpOn.clear();
  bbs.list = {"  777 B    100 TUTTI   @ITA   IW2BSR  Nuovo"};
  bbs.texts["  777"] = {"nuovo"};
  runCall();
  EXPECT_EQ(bbs.wireAtBye, "L\rR 12345\rR   123\rR A 456\rR   777\rB\r");
  EXPECT_EQ(t.dir.read("MSG2.DAT"), "Sabato alle 21.\r\n73 de IW2BSR\r\n");
  EXPECT_EQ(t.dir.read("MSG3.DAT"), "Ciao!\r\n");
  EXPECT_EQ(t.dir.read("MSG5.DAT"), "nuovo\r\n");
  for (int n = 2; n <= 5; ++n) EXPECT_EQ(record(n)[0], ' ') << n;
  EXPECT_EQ(lastNumber(), 5);
  EXPECT_FALSE(t.dir.exists("RFIK2XYZ"));
  EXPECT_EQ(record(1)[75], '0');

  // All read: the next list starts the tables afresh.
  bbs.list = {"  888 B    100 TUTTI   @ITA   IW2BSR  Ancora"};
  runCall();
  EXPECT_EQ(bbs.wireAtBye, "L\rR   888\rB\r");
  EXPECT_EQ(t.station.reg.listIndex, 2);
  EXPECT_EQ(t.station.reg.localNumbers[1], 6);
}

// Messages left unread by a call to one BBS wait for that BBS: a call to
// another neither asks for them nor drops them.
TEST_F(Call, LeftoversWaitForTheirOwnBbs) {
  bbs.hangUpOn = "12345";
  runCall();
  t.clock.advance(kLinkDoubtSeconds);
  testing::callOf(t.station).checkLinkDoubt();
  ASSERT_FALSE(t.station.call.state().callActive);
  select(2);
  bbs.hangUpOn.clear();
  const std::vector<std::string> first = bbs.list;
  bbs.list = {"  777 B    100 TUTTI   @ITA   IW2BSR  Nuovo"};
  bbs.texts["  777"] = {"nuovo"};
  runCall();
  EXPECT_EQ(bbs.wireAtBye, "L\rR   777\rB\r");
  EXPECT_EQ(t.dir.read("MSG5.DAT"), "nuovo\r\n");
  EXPECT_EQ(record(5)[0], ' ');
  EXPECT_EQ(t.dir.read("RFIK2XYZ"), lines({"2:12345:" + first[1], "3:  123:" + first[2], "4:A 456:" + first[3]}));

  select(1);
  bbs.list = {"Nessun messaggio nuovo"};
  runCall();
  EXPECT_EQ(bbs.wireAtBye, "L\rR 12345\rR   123\rR A 456\rB\r");
  for (int n = 2; n <= 5; ++n) EXPECT_EQ(record(n)[0], ' ') << n;
  EXPECT_EQ(t.dir.read("MSG4.DAT"), "Regolamento:\r\n\r\nfine\r\n");
  EXPECT_FALSE(t.dir.exists("RFIK2XYZ"));
  // Nothing beyond the selection's missing lists and the broken call's line.
  for (const std::string& line : errLines(t)) {
    if (line.find(" IN RIGA  860 ") != std::string::npos) {
      EXPECT_NE(line.find("Chiamata IK2XYZ fallita: retry count exceeded"), std::string::npos) << line;
      continue;
    }
    EXPECT_NE(line.find(" ERRORE  53 "), std::string::npos) << line;
  }
}

// A first call that lists 1,200 messages: 500 are read in that call, the
// rest in the next two (whose lists hold nothing new), none twice, none lost.
TEST_F(Call, AListLongerThanTheSlotsIsReadOverTheNextCalls) {
  bbs.list.clear();
  for (int i = 0; i < 1200; ++i) {
    const std::string number = std::to_string(20000 + i);
    bbs.list.push_back(number + " B    100 TUTTI   @ITA   IW2BSR  Messaggio " + std::to_string(i));
    bbs.texts[number] = {"Testo " + number};
  }
  std::map<std::string, int> asked;
  bbs.onCommand = [&](const std::string& command) {
    if (command.rfind("R ", 0) == 0) ++asked[command.substr(2)];
  };
  const size_t perCall[] = {500, 500, 200};
  size_t total = 0;
  for (size_t call = 0; call < 3; ++call) {
    runCall();
    if (call == 0) bbs.list = {"Nessun messaggio nuovo"};
    total += perCall[call];
    EXPECT_EQ(asked.size(), total) << "call " << call + 1;
    EXPECT_EQ(bbs.wireAtBye.substr(bbs.wireAtBye.size() - 2), "B\r") << "call " << call + 1;
  }
  for (const auto& [number, times] : asked) EXPECT_EQ(times, 1) << number;
  EXPECT_EQ(lastNumber(), 1201);
  // Each message under its own number with its own text and its header.
  std::map<std::string, int> stored;
  for (int n = 2; n <= 1201; ++n) {
    const std::string text = t.dir.read(messageFileName(n));
    ASSERT_EQ(record(n)[0], ' ') << n;
    const size_t at = text.find("Testo ");
    ASSERT_NE(at, std::string::npos) << n;
    const std::string number = text.substr(at + 6, 5);
    ++stored[number];
    EXPECT_EQ(record(n).substr(40, 25), ("Messaggio " + std::to_string(std::stoi(number) - 20000)).append(25, ' ').substr(0, 25));
  }
  EXPECT_EQ(stored.size(), 1200u);
  EXPECT_FALSE(t.dir.exists("RFIK2XYZ"));
  // Nothing beyond the selection's missing lists.
  for (const std::string& line : errLines(t)) EXPECT_NE(line.find(" ERRORE  53 "), std::string::npos) << line;
}

TEST_F(Call, NumbersPastFourDigitsAreRefusedAndTheCallEnds) {
  {
    // lastNumber 9999 over a file that holds 9,999 records.
    t.dir.write("KVT.MES", std::string(9999 * 128, '\0'));
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(t.files.openRecords(kIndexName, index), 0);
    ControlRecord c;
    c.number = 9999;
    ASSERT_EQ(writeControl(*index, c), 0);
  }
  runCall();
  EXPECT_EQ(bbs.wireAtBye, "L\rB\r");
  EXPECT_EQ(t.dir.read("KVT.MES").size(), 9999u * 128);
  EXPECT_EQ(lastNumber(), 9999);
  const std::string err = t.dir.read("KVT.ERR");
  EXPECT_NE(err.find(" ERRORE  6  IN RIGA  7030 "), std::string::npos) << err;
  EXPECT_EQ(err.find("7030", err.find("7030") + 4), std::string::npos) << err;
  // Not lost: they wait for the day the numbering has room again.
  EXPECT_EQ(t.station.reg.waiting.size(), 3u);
}

TEST_F(Call, ATextThatContainsThePromptEndsItsMessage) {
  bbs.list = {bbs.list[1], bbs.list[2]};
  bbs.texts["12345"] = {"Prima riga", "citato: de IK2XYZ-BBS> ok", "persa"};
  runCall();
  // The quoted prompt sent the next read; the rest of the text went into
  // the next file, and the real prompt after it brought the bye.
  EXPECT_EQ(t.dir.read("MSG2.DAT"), "Prima riga\r\n");
  EXPECT_EQ(t.dir.read("MSG3.DAT"), "persa\r\n");
  EXPECT_EQ(bbs.commands[2], "R   123");
}

// A disk that fills at any byte of a whole call (list, reads, bye), freed
// before the next call, whose BBS lists nothing new: afterwards no live
// header has a text other than the one the BBS sent, and every listed
// message is stored, once.
TEST(CallDiskFull, AtEveryByteNoLiveHeaderHoldsAWrongTextAndTheNextCallFetchesTheRest) {
  const std::vector<std::string> list = {
      "12345 B   1234 TUTTI   @ITA   IW2BSR  Riunione di sezione",
      "  123 P    210 I1ABC   @IK2XY IW2BSR  Saluti",
      "A 456 B  56789 TUTTI   @EU    IK2XYZ  Contest di marzo",
  };
  const std::map<std::string, std::vector<std::string>> texts = {
      {"12345", {"Sabato alle 21.", "73 de IW2BSR"}}, {"  123", {"Ciao!"}}, {"A 456", {"Regolamento:", "", "fine"}}};
  std::map<std::string, std::string> byTitle;  // the 25-byte title -> the text as stored
  for (const std::string& line : list) {
    std::string text;
    for (const std::string& l : texts.at(line.substr(0, 5))) text += l + "\r\n";
    byTitle[(line.substr(38) + std::string(25, ' ')).substr(0, 25)] = text;
  }

  int64_t total = -1;
  int incomplete = 0;  // limits at which the first call stored less than all
  for (int64_t limit = 0; total < 0 || limit <= total; limit += 19) {
    CallKit t;
    t.clock.setWall(WallTime{2026, 3, 5, 14, 7, 0});
    t.dir.write("KVT.MES", "\r\n");
    t.station.config.profiles = {listTestProfile()};
    t.station.schedule.entries = {entryFor("IK2XYZ  ")};
    t.station.schedule.entryCount = 1;
    t.station.schedule.currentEntry = 1;
    selectEntryOf(t.station);
    t.station.wire.setReceive(ReceiveMode::On);
    ScriptedBbs bbs;
    bbs.list = list;
    bbs.texts = texts;
    bbs.attach(t.link);
    auto runCall = [&] {
      testing::underWay(t.station.call, Step::Command);
      t.link.feed("*** CONNECTED to IK2XYZ\r" + bbs.prompt + "\r");
      for (int i = 0; i < 100 && t.link.hasIncoming(); ++i) testing::serviceLink(t.station);
      // A call that did not reach its bye ends by the time-out.
      if (t.station.call.state().callActive) testing::callOf(t.station).endCall();
    };
    const int64_t before = t.files.bytesWritten();
    if (total >= 0) t.files.diskFullAfter(limit);
    runCall();
    if (total < 0) {
      total = t.files.bytesWritten() - before;  // the first run, without a limit, measures the call
      continue;
    }
    const bool fullShown = t.station.notices.disk.find("isco") != std::string::npos;
    auto liveTexts = [&](bool all) {
      const std::string index = t.dir.read("KVT.MES");
      std::map<std::string, int> live;
      for (size_t at = 128; at + 128 <= index.size(); at += 128) {
        if (index[at] == 'D') continue;
        const std::string title = index.substr(at + 40, 25);
        const int n = static_cast<int>(at / 128) + 1;
        std::string text = t.dir.read(messageFileName(n));
        if (text.rfind("\r\n", 0) == 0) text = text.substr(2);  // the call's first text opens with an empty line
        ++live[title];
        EXPECT_EQ(text, byTitle[title]) << "limit " << limit << ", message " << n;
      }
      if (all) {
        for (const auto& [title, text] : byTitle) EXPECT_EQ(live[title], 1) << "limit " << limit << ", " << title;
      }
      return live.size();
    };
    const size_t stored = liveTexts(false);
    if (stored < list.size()) ++incomplete;
    // A message not stored whole shows the notice (unless the disk filled
    // before anything of the reading could be tried at all).
    if (stored < list.size() && t.station.call.step() == Step::Idle && t.link.written().find("R ") != std::string::npos) {
      EXPECT_TRUE(fullShown || stored == 0) << "limit " << limit;
    }

    t.files.heal();
    bbs.list = {"Nessun messaggio nuovo"};
    runCall();
    liveTexts(true);
  }
  EXPECT_GT(total, 0);
  EXPECT_GT(incomplete, static_cast<int>(total / 19) / 2) << total;
}

TEST(ListLine, LongLinesAreCutToEightyBeforeTheFieldsAreTaken) {
  CallKit t;
  t.dir.write("KVT.MES", "\r\n");
  SoftwareProfile p = listTestProfile();
  p.atBbsColumn = 0;
  t.station.profile = &p;
  t.station.promptText = p.promptText;
  testing::enterStep(t.station.call, Step::Listing);
  std::string line = "12345 B   1234 TUTTI         IW2BSR  Titolo";
  line.resize(84, ' ');
  line += "@FAR";
  testing::listLine(t.station.call, line);
  const std::string h = t.dir.read("KVT.MES").substr(128, 128);
  EXPECT_EQ(h.substr(11, 8), "TUTTI   ");
  EXPECT_EQ(h.substr(19, 8), std::string(8, ' '));
  EXPECT_EQ(t.station.reg.listIndex, 2);
}

TEST(ListLine, ALineThatIsNoMessageChangesNothing) {
  CallKit t;
  t.dir.write("KVT.MES", "\r\n");
  SoftwareProfile p = listTestProfile();
  t.station.profile = &p;
  t.station.promptText = p.promptText;
  testing::enterStep(t.station.call, Step::Listing);
  for (const char* line : {"Msg# TS Size To     @BBS   From", "", "     "}) testing::listLine(t.station.call, line);
  EXPECT_EQ(t.dir.read("KVT.MES"), "\r\n");
  EXPECT_EQ(t.station.reg.listIndex, 1);
}

// A call connected and in its list, on an empty base, with profile p.
void startListing(CallKit& t, SoftwareProfile& p) {
  t.dir.write("KVT.MES", "\r\n");
  t.station.profile = &p;
  t.station.promptText = p.promptText;
  t.station.wire.setReceive(ReceiveMode::On);
  testing::records(t.station.call).callActive = testing::records(t.station.call).tncReady =
      testing::records(t.station.call).connectSent = true;
  testing::enterStep(t.station.call, Step::Listing);
}

// A link lost in the middle of a list line: the played TNC ends the half
// line with a CR of its own before "*** DISCONNECTED". "  10" of "  105"
// is no message of the list; only the whole lines are registered.
TEST(ListLine, ALineTheLostLinkCutIsNotRegistered) {
  for (const bool certain : {true, false}) {
    SCOPED_TRACE(certain ? "software TNC's own report" : "plain TNC, then silence");
    CallKit t;
    SoftwareProfile p = listTestProfile();
    startListing(t, p);
    t.link.feed("12345 B   1234 TUTTI   @ITA   IW2BSR  Riunione di sezione\r   10");
    testing::onSerialData(t.station);
    t.link.linkLost = certain;
    t.link.feed("\r*** DISCONNECTED\r");
    testing::onSerialData(t.station);
    if (!certain) {
      t.clock.advance(kLinkDoubtSeconds);
      testing::callOf(t.station).checkLinkDoubt();
    }
    EXPECT_FALSE(t.station.call.state().callActive);
    EXPECT_EQ(t.station.reg.listIndex, 2) << "only the whole line";
    EXPECT_EQ(t.dir.read("KVT.LOG").find("   10"), std::string::npos);
  }
  // A plain TNC glues its report to the half line.
  {
    CallKit t;
    SoftwareProfile p = listTestProfile();
    startListing(t, p);
    t.link.feed("12345 B   1234 TUTTI   @ITA   IW2BSR  Riunione di sezione\r   10*** DISCONNECTED\r");
    testing::onSerialData(t.station);
    t.clock.advance(kLinkDoubtSeconds);
    testing::callOf(t.station).checkLinkDoubt();
    EXPECT_FALSE(t.station.call.state().callActive) << "ended as a lost link, not by the silence";
    EXPECT_EQ(t.station.reg.listIndex, 2);
    const std::string log = t.dir.read("KVT.LOG");
    EXPECT_NE(log.find("*** DISCONNECTED"), std::string::npos);
    EXPECT_EQ(log.find("   10"), std::string::npos);
  }
  // Words that only look like the TNC's, with the list going on: the line
  // before them is the BBS's and is registered.
  CallKit t;
  SoftwareProfile p = listTestProfile();
  startListing(t, p);
  t.link.feed("  105 B   1234 TUTTI   @ITA   IW2BSR  Riunione\r*** DISCONNECTED? no\r  123 P    210 I1ABC   @IK2XY IW2BSR  Saluti\r");
  testing::onSerialData(t.station);
  EXPECT_TRUE(t.station.call.state().callActive);
  EXPECT_EQ(t.station.reg.listIndex, 3);
}

}  // namespace
}  // namespace kvt
