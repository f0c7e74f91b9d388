// End-to-end calls against tncsim's FBB 7.0.11 kind (--kind fbb): the real
// kvt in tmux with the ready KVT.CNF for FBB ("S" and "P" lines), files
// checked on both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "store/message_index.h"
#include "tools/e2e/harness.h"

namespace e2e {
namespace {

constexpr const char* kBeforeCall = "@2024-03-10 10:29:50";

size_t countOf(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// The ordered pieces must appear in rx one after the other.
::testing::AssertionResult inOrder(const std::string& rx, const std::vector<std::string>& pieces) {
  size_t at = 0;
  for (const auto& p : pieces) {
    const size_t found = rx.find(p, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "missing after offset " << at << ": " << p << "\nin: " << rx;
    at = found + p.size();
  }
  return ::testing::AssertionSuccess();
}

class FbbEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fileExists(TMUX_PROGRAM)) GTEST_SKIP() << "tmux is missing (make deps installs it)";
    if (!fileExists(FAKETIME_LIBRARY)) GTEST_SKIP() << "libfaketime is missing (make deps installs it)";
    rig.writeFbbConfig();
    rig.writeSchedule("IW2BSR", "", "3000", "FBB");
    rig.writeHelp();
  }
  // The call at 10:30:00 runs until FBB says bye; the index is clean after it.
  void runCall(const std::vector<std::string>& simOptions, int lastNumber) {
    std::vector<std::string> o{"--kind", "fbb", "--rate", "0", "--connect-delay", "300", "--user", "IW2E2E"};
    o.insert(o.end(), simOptions.begin(), simOptions.end());
    ASSERT_TRUE(rig.startSim(o));
    ASSERT_TRUE(rig.startKvt(kBeforeCall));
    ASSERT_TRUE(rig.waitSimLog("bbs closes the link", 90)) << rig.screenDump();
    ASSERT_TRUE(waitFor([&] {
      const auto idx = readIndex(rig.path("KVT.MES"));
      return !idx.empty() && idx[0].dirtyFlag == "0" && kvt::lastNumberOf(idx[0]) == lastNumber;
    }, 20)) << rig.screenDump();
    ASSERT_TRUE(waitFor([&] { return contains(file("KVT.LOG"), "*** DISCONNECTED"); }, 10)) << file("KVT.LOG");
  }
  void endStation() {
    rig.keys("Escape");
    EXPECT_TRUE(rig.waitKvtEnded(10));
  }
  std::string file(const std::string& name) const { return readFile(rig.path(name)); }
  Rig rig;
};

TEST_F(FbbEndToEnd, DownloadServedAndRefusedAndAnUploadThenListReadAndBye) {
  // What the BBS serves: three messages and one file.
  std::filesystem::create_directories(rig.path("serve/messages"));
  std::filesystem::create_directories(rig.path("serve/files"));
  for (int i = 1; i <= 3; ++i)
    rig.writeLines("serve/messages/" + std::to_string(i) + ".msg",
                   {"Number: " + std::to_string(i), "Type: P", "To: IW2E2E", "From: IW2XYZ", "Date: 0310/101" + std::to_string(i),
                    "Subject: Test message " + std::to_string(i), "", "Ciao, this is message " + std::to_string(i) + ".",
                    "73 de Luigi"});
  const std::vector<std::string> served{"Primo file dalla BBS", "seconda riga"};
  rig.writeLines("serve/files/LEGGIMI.TXT", served);
  rig.writeLines("DFIW2BSR", {"LEGGIMI.TXT", "NOFILE.TXT OLD.TXT"});
  rig.writeLines("OLD.TXT", {"copia di prima"});
  rig.writeLines("UFIW2BSR", {"NOTE.TXT"});
  rig.writeLines("NOTE.TXT", {"Nota per la BBS", "seconda riga"});
  ASSERT_NO_FATAL_FAILURE(runCall({"--serve", rig.path("serve")}, 4));

  // On the wire: the upload with its description and Ctrl-Z end, both
  // downloads, the list, three reads of six-digit numbers, the bye.
  EXPECT_TRUE(inOrder(rig.received(), {"C IW2BSR  \r", "U NOTE.TXT\rNOTE.TXT\r", "Nota per la BBS\r", "seconda riga\r",
                                       "\x1a\r", "D LEGGIMI.TXT\r", "D NOFILE.TXT OLD.TXT\r", "L\r", "R 123458\r",
                                       "R 123457\r", "R 123456\r", "B\r"}));
  const std::string sim = rig.simLog();
  EXPECT_TRUE(inOrder(sim, {"upload NOTE.TXT", "upload description NOTE.TXT", "download LEGGIMI.TXT",
                            "download NOFILE.TXT not found", "list", "read 123458", "read 123456", "bye"}))
      << sim;

  // The BBS's side: the uploaded file as FBB stores it, the served one untouched.
  EXPECT_EQ(file("received/files/NOTE.TXT"), "Nota per la BBS\nseconda riga\n");
  EXPECT_EQ(readLines(rig.path("serve/files/LEGGIMI.TXT")), served);
  EXPECT_FALSE(fileExists(rig.path("received/messages")));

  // The station's side: the file without FBB's Ctrl-Z line, the refused one
  // made nothing and kept the earlier copy, FBB's words in KVT.ERR.
  EXPECT_EQ(file("LEGGIMI.TXT"), "Primo file dalla BBS\r\nseconda riga\r\n");
  EXPECT_EQ(readLines(rig.path("OLD.TXT")), (std::vector<std::string>{"copia di prima"}));
  EXPECT_FALSE(fileExists(rig.path("NOFILE.TXT")));
  const std::string err = file("KVT.ERR");
  EXPECT_TRUE(contains(err, "IN RIGA  5600  *** Error : Filename NOFILE.TXT does not exist.")) << err;
  for (const char* done : {"DFIW2BSR", "UFIW2BSR"}) EXPECT_FALSE(fileExists(rig.path(done))) << done;

  // Three messages registered, newest first, with FBB's read answers.
  const auto idx = readIndex(rig.path("KVT.MES"));
  ASSERT_EQ(idx.size(), 4u);
  for (int n = 2; n <= 4; ++n) {
    SCOPED_TRACE("message " + std::to_string(n));
    const kvt::MessageHeader& h = idx[static_cast<size_t>(n - 1)];
    const int bbs = 123460 - n;
    EXPECT_EQ(static_cast<int>(h.number), n);
    EXPECT_NE(h.status, "D");
    EXPECT_EQ(trimRight(h.to), "IW2E2E");
    EXPECT_EQ(trimRight(h.from), "IW2XYZ");
    EXPECT_EQ(trimRight(h.title), "Test message " + std::to_string(bbs - 123455));
    const std::string text = file(kvt::messageFileName(n));
    EXPECT_TRUE(contains(text, "Message #   : " + std::to_string(bbs) + "\r\n")) << text;
    EXPECT_TRUE(contains(text, "Ciao, this is message " + std::to_string(bbs - 123455) + ".\r\n")) << text;
    // The header block and the body as posted, none of FBB's own words.
    EXPECT_TRUE(text.ends_with("Subject     : Test message " + std::to_string(bbs - 123455) + "\r\n\r\nCiao, this is message " +
                               std::to_string(bbs - 123455) + ".\r\n73 de Luigi\r\n"))
        << text;
    for (const char* words : {"--- End of message#", "(This message has been read", "You have "})
      EXPECT_FALSE(contains(text, words)) << text;
    EXPECT_FALSE(contains(text, "(H for help) >")) << "prompt stored";
  }

  const std::string log = file("KVT.LOG");
  for (const char* line : {"U NOTE.TXT", "KILL UFIW2BSR", "D LEGGIMI.TXT", "KILL DFIW2BSR", " L\r\n",
                           "Registro messaggio  2 123458", "Registro messaggio  4 123456", " B\r\n"})
    EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
  EXPECT_FALSE(contains(log, "Time out")) << log;
  endStation();
}

// FBB pages a long answer and waits at its pager, with no line end. The
// ready profile switches paging off once a connection (OP), so nothing
// waits; a profile without PAGEOFF answers the pager "C". Either way the 40
// lines are read whole.
class FbbPagerEndToEnd : public FbbEndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(FbbPagerEndToEnd, AFortyLineMessageIsReadWholeAndTheCallEndsInItsBye) {
  const bool pageOff = GetParam();
  if (!pageOff) {
    // The ready "P" line without its PAGEOFF.
    std::vector<std::string> cnf = readLines(rig.path("KVT.CNF"));
    for (std::string& l : cnf) {
      const size_t at = l.find(" PAGEOFF=OP");
      if (l.rfind("PFBB", 0) == 0 && at != std::string::npos) l.erase(at, 11);
    }
    rig.writeLines("KVT.CNF", cnf);
  }
  std::filesystem::create_directories(rig.path("serve/messages"));
  std::vector<std::string> msg{"Number: 1",      "Type: P",  "To: IW2E2E", "From: IW2XYZ", "Date: 0310/1010",
                               "Subject: Messaggio lungo", ""};
  for (int i = 1; i <= 40; ++i) msg.push_back("Riga " + std::to_string(i) + " del messaggio lungo, con virgola");
  rig.writeLines("serve/messages/1.msg", msg);
  ASSERT_NO_FATAL_FAILURE(runCall({"--serve", rig.path("serve"), "--page-lines", "20"}, 2));

  const std::string log = file("KVT.LOG");
  if (pageOff) {
    EXPECT_TRUE(inOrder(rig.received(), {"C IW2BSR  \r", "OP\r", "L\r", "R 123456\r", "B\r"})) << rig.received();
    EXPECT_EQ(countOf(rig.received(), "OP\r"), 1u) << "once a connection";
    EXPECT_TRUE(inOrder(rig.simLog(), {"paging off", "read 123456", "bye"})) << rig.simLog();
    EXPECT_FALSE(contains(rig.simLog(), "pager")) << rig.simLog();
    EXPECT_FALSE(contains(log, "C = remove paging -->")) << log;
  } else {
    EXPECT_FALSE(contains(rig.received(), "OP\r")) << rig.received();
    EXPECT_TRUE(inOrder(rig.received(), {"L\r", "R 123456\r", "C\r", "B\r"})) << rig.received();
    EXPECT_TRUE(inOrder(rig.simLog(), {"read 123456", "pager", "pager answered \"C\"", "bye"})) << rig.simLog();
    EXPECT_TRUE(contains(log, "C = remove paging -->")) << log;
  }
  const std::string text = file(kvt::messageFileName(2));
  for (int i = 1; i <= 40; ++i)
    EXPECT_TRUE(contains(text, "\r\nRiga " + std::to_string(i) + " del messaggio lungo, con virgola\r\n")) << i << text;
  // FBB's end line and what it says after it are not the message's.
  EXPECT_FALSE(contains(text, "--- End of message#")) << text;
  EXPECT_TRUE(text.ends_with("Riga 40 del messaggio lungo, con virgola\r\n")) << text;
  EXPECT_FALSE(contains(text, "-->")) << text;
  EXPECT_FALSE(contains(log, "Time out")) << log;
  endStation();
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutPageOff, FbbPagerEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "PageOff" : "PagerAnswered"; });

// A file whose lines hold the words a TNC uses for a failed link ("Busy",
// "Failure", even its own "*** DISCONNECTED" with more after it) is stored
// whole, and the call goes on to its list, its read and its bye.
TEST_F(FbbEndToEnd, AFileWithTheTncsWordsIsStoredWholeAndTheCallGoesOn) {
  std::filesystem::create_directories(rig.path("serve/messages"));
  std::filesystem::create_directories(rig.path("serve/files"));
  rig.writeLines("serve/messages/1.msg", {"Number: 1", "Type: P", "To: IW2E2E", "From: IW2XYZ", "Date: 0310/1011",
                                          "Subject: Dopo il file", "", "Ciao.", "73 de Luigi"});
  const std::vector<std::string> served{"Power Failure at the node last night",
                                        "The channel was Busy all evening",
                                        "*** retry count exceeded, said the TNC",
                                        "*** DISCONNECTED",
                                        "and then the link came back"};
  rig.writeLines("serve/files/NEWS.TXT", served);
  rig.writeLines("DFIW2BSR", {"NEWS.TXT"});
  ASSERT_NO_FATAL_FAILURE(runCall({"--serve", rig.path("serve")}, 2));
  EXPECT_TRUE(inOrder(rig.received(), {"D NEWS.TXT\r", "L\r", "R 123456\r", "B\r"}));
  std::string whole;
  for (const std::string& l : served) whole += l + "\r\n";
  EXPECT_EQ(file("NEWS.TXT"), whole);
  EXPECT_FALSE(fileExists(rig.path("DFIW2BSR")));
  EXPECT_EQ(rig.received().find('\x03'), std::string::npos) << "the station never dropped the link";
  endStation();
}

// A message listed by an earlier call and gone from the BBS since: FBB
// refuses its read. Nothing of it is kept, it waits no more, KVT.ERR names
// it, and the call goes on to the next read and the bye.
TEST_F(FbbEndToEnd, AReadFbbRefusesStoresNothingAndTheCallGoesOn) {
  std::filesystem::create_directories(rig.path("serve/messages"));
  rig.writeLines("serve/messages/1.msg", {"Number: 1", "Type: P", "To: IW2E2E", "From: IW2XYZ", "Date: 0310/1011",
                                          "Subject: Ancora qui", "", "Ciao.", "73 de Luigi"});
  rig.writeLines("RFIW2BSR", {"0:999:999    PNL     43 IW2E2E         IW2XYZ 1223/1840 Cancellato nel frattempo"});
  ASSERT_NO_FATAL_FAILURE(runCall({"--serve", rig.path("serve")}, 3));
  EXPECT_TRUE(inOrder(rig.received(), {"L\r", "R 999\r", "R 123456\r", "B\r"}));
  const auto idx = readIndex(rig.path("KVT.MES"));
  ASSERT_EQ(idx.size(), 3u);
  EXPECT_EQ(idx[1].status, "D") << "the refused one is not live";
  EXPECT_FALSE(fileExists(rig.path(kvt::messageFileName(2))));
  EXPECT_NE(idx[2].status, "D");
  EXPECT_TRUE(contains(file(kvt::messageFileName(3)), "Ciao.\r\n"));
  EXPECT_FALSE(fileExists(rig.path("RFIW2BSR")));
  const std::string err = file("KVT.ERR");
  EXPECT_TRUE(contains(err, "IN RIGA  7110  R 999 *** Error : Message #999 does not exist.")) << err;
  endStation();
}

// A queued message whose addressee FBB refuses ("B" as its subject, "K 101"
// as its text would be FBB commands), then one it takes.
TEST_F(FbbEndToEnd, ARefusedSendSendsNothingMoreTheNextMessageGoesThenListAndReads) {
  auto header = [](const std::string& to, const std::string& title, int n) {
    kvt::MessageHeader h;
    h.type = "P ";
    h.from = kvt::fitLeft("IW2E2E", 8);
    h.to = kvt::fitLeft(to, 8);
    h.date = "10/03/24";
    h.time = "10:00";
    h.title = kvt::fitLeft(title, 25);
    h.number = static_cast<float>(n);
    h.size = kvt::fitRight("7", 6);
    h.dirtyFlag = "0";
    h.scheduleIndex = 1;
    return h;
  };
  kvt::ControlRecord control;
  kvt::blankTextFields(control);
  control.number = 3;
  control.dirtyFlag = "0";
  control.scheduleIndex = 1;
  std::string index;
  for (const kvt::IndexRecord& r : {control, header("12345678", "B", 2), header("IW2XYZ", "CIAO", 3)}) {
    const auto bytes = kvt::encodeRecord(r);
    index.append(bytes.begin(), bytes.end());
  }
  rig.writeBytes("KVT.MES", index);
  rig.writeLines("MSG2.DAT", {"K 101"});
  rig.writeLines("MSG3.DAT", {"riga uno"});
  rig.writeBytes("MFIW2BSR", " 2 \r\n 3 \r\n");
  ASSERT_NO_FATAL_FAILURE(runCall({"--first-number", "101"}, 6));

  // After the refused command the next one follows at once: neither the
  // subject nor the text reached the BBS.
  const std::string rx = rig.received();
  EXPECT_TRUE(contains(rx, "SP 12345678\rSP IW2XYZ\rCIAO\rriga uno\r/EX\r")) << rx;
  EXPECT_FALSE(contains(rx, "K 101")) << rx;
  EXPECT_TRUE(inOrder(rx, {"SP IW2XYZ", "L\r", "R 103\r", "R 102\r", "R 101\r", "B\r"}));
  EXPECT_TRUE(inOrder(rig.simLog(), {"send refused: 12345678", "send SP IW2XYZ", "list", "read 103", "read 101", "bye"}))
      << rig.simLog();
  EXPECT_EQ(file("received/messages/0001.txt"),
            "Command: SP IW2XYZ\nSubject: CIAO\n\nriga uno\n");
  EXPECT_FALSE(fileExists(rig.path("received/messages/0002.txt")));

  EXPECT_TRUE(contains(file("KVT.ERR"), "*** Error : The field 12345678 is too long.")) << file("KVT.ERR");
  EXPECT_FALSE(fileExists(rig.path("MFIW2BSR")));
  const auto idx = readIndex(rig.path("KVT.MES"));
  ASSERT_EQ(idx.size(), 6u);
  for (int n = 4; n <= 6; ++n) {
    const std::string text = file(kvt::messageFileName(n));
    EXPECT_TRUE(contains(text, "Message #   : " + std::to_string(107 - n) + "\r\n")) << text;
  }
  EXPECT_TRUE(contains(file("MSG6.DAT"), "73 Franco")) << file("MSG6.DAT");
  EXPECT_FALSE(contains(file("KVT.LOG"), "Time out"));
  endStation();
}

}  // namespace
}  // namespace e2e
