// Whole calls, in-process, against the FBB of fbb_test_support.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calls/download.h"
#include "calls/fbb_test_support.h"
#include "core/error_places.h"
#include "core/text.h"
#include "app/faulty_station.h"
#include "store/message_index.h"
#include "app/test_call_station.h"

namespace kvt {
namespace {

using fbb_test::Fbb;
using transfer_test::FaultyStation;

struct FbbCall : ::testing::Test {
  FaultyStation f;
  Fbb fbb{f.link};
  void useProfile(bool withOptions) {
    f.station.config.profiles = {fbb_test::fbbProfile(withOptions)};
  }
  void call() {
    f.startCall();
    fbb.greet();
    fbb.runUntilQuiet(f.station);
  }
  bool sentCommand(const std::string& c) const {
    return std::find(fbb.commands.begin(), fbb.commands.end(), c) != fbb.commands.end();
  }
  int errorsAt(int place) const {
    const std::vector<std::string> e = f.errors();
    return static_cast<int>(std::count_if(e.begin(), e.end(), [place](const std::string& l) {
      return l.substr(l.find(' ') + 1) == std::to_string(place);
    }));
  }
  // The lines of a KVT.ERR line's received text for a place.
  std::string errLineAt(int place) const {
    const std::string err = f.dir.read("KVT.ERR");
    const size_t at = err.find(" IN RIGA " + numberField(place));
    if (at == std::string::npos) return {};
    return err.substr(at, err.find("\r\n", at) - at);
  }
};

TEST_F(FbbCall, ListNumbersOfThreeAndSixDigitsAreReadWhole) {
  useProfile(true);
  for (int n : {101, 102, 103, 123456, 123457, 123458}) fbb.add(n, "Test message " + std::to_string(n), {"text of " + std::to_string(n)});
  fbb.overflowingLine = true;
  call();

  for (int n : {101, 102, 103, 123456, 123457, 123458}) EXPECT_EQ(fbb.reads[n], 1) << n;
  EXPECT_TRUE(sentCommand("R 101"));
  EXPECT_TRUE(sentCommand("R 123456"));
  EXPECT_EQ(fbb.commands.back(), "B");
  // Newest first: 123458 gets the first local number, 101 the last.
  const std::string first = f.dir.read(messageFileName(2));
  EXPECT_NE(first.find("Message #   : 123458"), std::string::npos) << first;
  EXPECT_NE(first.find("text of 123458\r\n"), std::string::npos);
  EXPECT_EQ(first.find("does not exist"), std::string::npos);
  const std::string last = f.dir.read(messageFileName(7));
  EXPECT_NE(last.find("text of 101\r\n"), std::string::npos) << last;
  EXPECT_EQ(f.header(7).title, "Test message 101" + std::string(9, ' '));
  EXPECT_EQ(f.header(7).from, "IW2XYZ  ");
  EXPECT_EQ(f.header(7).to, "IW2ABC  ");
  EXPECT_EQ(f.header(7).type, "PN");
  EXPECT_EQ(f.header(8).number, 0.0f);  // nothing else was registered
  // The seven-digit number overflows its field: skipped, one line.
  EXPECT_EQ(errorsAt(place::kListNumberTooWide), 1);
  EXPECT_NE(errLineAt(place::kListNumberTooWide).find("1234567 PNL"), std::string::npos);
  EXPECT_EQ(f.control().dirtyFlag, "0");
}

// FBB writes the route with its own "@" in column 25: the ready profile
// takes the BBS from column 26, so the day list shows one "@", not "@ @WW".
TEST_F(FbbCall, TheRouteIsTakenWithoutFbbsOwnAt) {
  useProfile(true);
  fbb.add(101, "Bollettino", {"riga"});
  fbb.messages.back().to = "ALL";
  fbb.messages.back().route = "WW";
  fbb.add(102, "Privato", {"riga"});
  call();
  EXPECT_EQ(f.header(3).atBbs, "WW      ");
  EXPECT_EQ(f.header(3).to.substr(0, 3), "ALL");
  EXPECT_EQ((f.header(3).to + f.header(3).atBbs).find("@ @"), std::string::npos);
  EXPECT_EQ(f.header(2).atBbs, std::string(8, ' '));
}

// A message listed by an earlier call and deleted on the BBS since: FBB
// refuses the read. Nothing of it is stored, it waits no more, one KVT.ERR
// line names it, and the call goes on with the next message and the bye.
// A read answered with nothing before the prompt is a refusal too.
TEST_F(FbbCall, AReadTheBbsRefusesStoresNothingAndTheCallGoesOn) {
  useProfile(true);
  fbb.add(101, "Still here", {"hello"});
  fbb_test::FbbMessage gone{999, "Deleted meanwhile", {}, "IW2ABC", ""};
  const std::string goneLine = Fbb::listLineOf(gone);
  f.dir.write("RFIW2BSR", "0:999:" + goneLine + "\r\n0:101:" + Fbb::listLineOf(fbb.messages[0]) + "\r\n");
  fbb.listedUpTo = 101;  // the list brings nothing new
  call();

  EXPECT_EQ(fbb.commands, (std::vector<std::string>{"L", "R 999", "R 101", "B"}));
  // 999 got number 2 from its list line, and stays deleted with no text.
  EXPECT_EQ(f.header(2).status, "D");
  EXPECT_FALSE(f.dir.exists(messageFileName(2)));
  EXPECT_EQ(f.header(3).status, " ");
  EXPECT_NE(f.dir.read(messageFileName(3)).find("hello\r\n"), std::string::npos);
  EXPECT_FALSE(f.dir.exists("RFIW2BSR"));
  EXPECT_EQ(errorsAt(place::kReadRefused), 1);
  EXPECT_NE(errLineAt(place::kReadRefused).find("R 999 *** Error : Message #999 does not exist."), std::string::npos)
      << errLineAt(place::kReadRefused);
  EXPECT_TRUE(f.station.notices.disk.empty());
  EXPECT_EQ(f.control().dirtyFlag, "0");
}

TEST_F(FbbCall, AReadAnsweredWithNothingIsARefusal) {
  useProfile(false);  // no REFUSE text: only the empty answer tells
  fbb.add(101, "Still here", {"hello"});
  fbb.emptyAnswerFor = 101;
  fbb.add(102, "Next", {"ciao"});
  SoftwareProfile p = fbb_test::fbbProfile(true);
  p.refuseText.clear();
  f.station.config.profiles = {p};
  call();
  EXPECT_EQ(fbb.commands, (std::vector<std::string>{"L", "R 102", "R 101", "B"}));
  EXPECT_EQ(f.header(3).status, "D");
  EXPECT_FALSE(f.dir.exists(messageFileName(3)));
  EXPECT_EQ(f.header(2).status, " ");
  EXPECT_EQ(errorsAt(place::kReadRefused), 1);
  EXPECT_FALSE(f.dir.exists("RFIW2BSR"));
}

TEST_F(FbbCall, WithoutAPLineASixDigitNumberIsNotReadAsItsFirstFive) {
  useProfile(false);
  for (int n : {123456, 123457}) fbb.add(n, "Test message", {"text"});
  call();
  for (const std::string& c : fbb.commands) EXPECT_NE(c.rfind("R ", 0), 0u) << c;
  EXPECT_EQ(fbb.commands.back(), "B");
  EXPECT_EQ(errorsAt(place::kListNumberTooWide), 1);  // one line per list
  EXPECT_FALSE(f.dir.exists(messageFileName(2)));
}

TEST_F(FbbCall, DownloadServedAndRefusedAndAnUploadThenListReadAndBye) {
  useProfile(true);
  fbb.add(101, "Test message 1", {"hello"});
  fbb.files["NEWS.TXT"] = {"line one", "line two"};
  f.dir.write("OLD.TXT", "earlier copy\r\n");
  f.dir.write("DFIW2BSR", "NEWS.TXT\r\nGONE.TXT OLD.TXT\r\n");
  f.dir.write("LOCAL.TXT", "uno\r\ndue\r\n");
  f.dir.write("UFIW2BSR", "REMOTE.TXT LOCAL.TXT\r\n");
  call();

  EXPECT_EQ(fbb.commands, (std::vector<std::string>{"U REMOTE.TXT LOCAL.TXT", "D NEWS.TXT", "D GONE.TXT OLD.TXT", "L",
                                                    "R 101", "B"}));
  ASSERT_EQ(fbb.uploads.size(), 1u);
  EXPECT_EQ(fbb.uploads[0].second, (std::vector<std::string>{"uno", "due"}));
  EXPECT_EQ(fbb.descriptions, std::vector<std::string>{"LOCAL.TXT"});
  // The Ctrl-Z line is not part of the file.
  EXPECT_EQ(f.dir.read("NEWS.TXT"), "line one\r\nline two\r\n");
  // The refused request made no file and left the earlier copy alone.
  EXPECT_EQ(f.dir.read("OLD.TXT"), "earlier copy\r\n");
  EXPECT_FALSE(f.dir.exists(kDownloadTempName));
  EXPECT_EQ(errorsAt(place::kDownloadRefused), 1);
  EXPECT_NE(errLineAt(place::kDownloadRefused).find("Filename GONE.TXT OLD.TXT does not exist"), std::string::npos);
  EXPECT_NE(f.dir.read("KVT.LOG").find("*** Error : Filename GONE.TXT"), std::string::npos);
  EXPECT_FALSE(f.dir.exists("DFIW2BSR"));
  EXPECT_FALSE(f.dir.exists("UFIW2BSR"));
  EXPECT_NE(f.dir.read(messageFileName(2)).find("hello\r\n"), std::string::npos);
  // The whole call ran on the BBS's lines: no time-out was needed.
  EXPECT_EQ(f.station.call.step(), Step::Idle);
  EXPECT_FALSE(f.station.call.state().callActive);
}

TEST_F(FbbCall, ARefusedSendCommandSendsNothingMoreAndTheNextMessageGoes) {
  useProfile(true);
  fbb.add(101, "Test message 1", {"hello"});
  f.storeMessage(2, "P", "12345678", "B", "K 101\r\n");
  f.storeMessage(3, "P", "IW2XYZ", "Ciao", "riga uno\r\n");
  f.dir.write("MFIW2BSR", " 2 \r\n 3 \r\n");
  call();

  EXPECT_EQ(fbb.commands, (std::vector<std::string>{"SP 12345678", "SP IW2XYZ  ", "L", "R 101", "B"}));
  ASSERT_EQ(fbb.sent.size(), 1u);
  EXPECT_EQ(fbb.sent[0].subject.substr(0, 4), "Ciao");
  EXPECT_EQ(fbb.sent[0].text, std::vector<std::string>{"riga uno"});
  EXPECT_EQ(errorsAt(place::kMessageRefused), 1);
  EXPECT_NE(errLineAt(place::kMessageRefused).find("The field 12345678 is too long"), std::string::npos);
  EXPECT_FALSE(f.dir.exists("MFIW2BSR"));
  EXPECT_EQ(fbb.reads[101], 1);
}

TEST_F(FbbCall, ARefusedUploadIsDroppedAndTheNextOneGoes) {
  SoftwareProfile p = fbb_test::fbbProfile(true);
  p.fbbUpload = false;  // the plain upload: the file at the BBS's first answer
  f.station.config.profiles = {p};
  f.dir.write("A.TXT", "a\r\n");
  f.dir.write("B.TXT", "b\r\n");
  f.dir.write("UFIW2BSR", "A.TXT\r\nB.TXT\r\n");
  int uploads = 0;
  // This BBS refuses the first upload and takes the second.
  f.link.onWrite = [&](std::string_view bytes) {
    const std::string s(bytes);
    if (s.rfind("U ", 0) == 0) {
      f.link.feed(++uploads == 1 ? "*** Error : File A.TXT already exists.\r" + std::string(fbb_test::kPrompt) + "\r"
                                 : "Send it:\r");
    } else if (s == "b\r") {
      f.link.feed(std::string(fbb_test::kPrompt) + "\r");
    }
  };
  f.startCall();
  f.link.feed(std::string(fbb_test::kPrompt) + "\r");
  for (int i = 0; i < 50 && f.link.hasIncoming(); ++i) testing::onSerialData(f.station);
  EXPECT_EQ(f.link.written().find("a\r"), std::string::npos);
  EXPECT_NE(f.link.written().find("U B.TXT\rb\r"), std::string::npos);
  EXPECT_EQ(errorsAt(place::kUploadRefused), 1);
  EXPECT_FALSE(f.dir.exists("UFIW2BSR"));
  EXPECT_EQ(f.station.call.step(), Step::Listing);
}

}  // namespace
}  // namespace kvt
