// End-to-end: what a call tells its operator and what it keeps. The summary
// line of every call in KVT.LOG, the one KVT.ERR line of a call that failed,
// the progress line on the screen during a long download, and a bulletin
// that two BBSs of the schedule carry (CALLS=ALL) read only once.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "store/message_index.h"
#include "tools/e2e/harness.h"

namespace e2e {
namespace {

size_t countOf(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

class MailEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fileExists(TMUX_PROGRAM) || !fileExists(FAKETIME_LIBRARY)) GTEST_SKIP() << "tmux or libfaketime missing";
    rig.writeHelp();
  }
  // KVT.CNF with the fbb5 kind's profile for each BBS (its prompt holds its call).
  void writeConfig(const std::vector<std::string>& bbss, const std::string& hostKeys = "") {
    std::vector<std::string> cnf{"C./tnc:9600,N,8,1", "H TNC=K BEEP=N MYCALL=IW2E2E" + hostKeys};
    for (const std::string& bbs : bbss) {
      std::string line = runCapture({TNCSIM_BINARY, "--print-profile", "--kind", "fbb5", "--bbs", bbs});
      line = line.substr(0, line.find('\n'));
      cnf.push_back(line.replace(1, 8, "FBB5" + bbs.substr(bbs.size() - 3) + " "));
    }
    cnf.push_back("* fine");
    rig.writeLines("KVT.CNF", cnf);
  }
  std::string file(const std::string& name) const { return readFile(rig.path(name)); }
  void endStation() {
    rig.keys("Escape");
    EXPECT_TRUE(rig.waitKvtEnded(10));
  }
  Rig rig;
};

TEST_F(MailEndToEnd, TwoBbsWithTheSameBulletinReadItOnceAndEachCallEndsWithItsSummary) {
  writeConfig({"IW2BSR", "IK1AAA"}, " CALLS=ALL");
  rig.writeLines("KVT.DAT", {"IW2BSR          1000FBB5BSR 1011", "IK1AAA          2000FBB5AAA 1011", "* fine"});
  std::filesystem::create_directories(rig.path("serve/messages"));
  rig.writeLines("serve/messages/1.msg", {"Number: 700", "Type: B", "To: ALL", "At: ITA", "From: IK2XYZ", "Date: 0310/0900",
                                          "Subject: Riunione di sezione", "", "Venerdi' alle 21.", "73"});
  ASSERT_TRUE(rig.startSim({"--also-bbs", "IK1AAA", "--same-messages", "--serve", rig.path("serve"), "--rate", "0",
                            "--connect-delay", "200"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:09:55"));
  ASSERT_TRUE(waitFor([&] { return countOf(rig.simLog(), "bye") >= 1; }, 60)) << rig.screenDump();
  rig.moveClock("@2024-03-10 10:19:55");
  ASSERT_TRUE(waitFor([&] { return countOf(rig.simLog(), "bye") >= 2; }, 60)) << rig.screenDump();
  ASSERT_TRUE(waitFor([&] { return countOf(file("KVT.LOG"), "Fine chiamata ") >= 2; }, 15)) << file("KVT.LOG");

  // Read from the first BBS, listed and not read from the second.
  EXPECT_TRUE(contains(rig.simLog(), "read 700")) << rig.simLog();
  EXPECT_EQ(countOf(rig.simLog(), "read 700"), 1u) << rig.simLog();
  const auto idx = readIndex(rig.path("KVT.MES"));
  int copies = 0;
  for (size_t n = 2; n <= idx.size(); ++n) copies += trimRight(idx[n - 1].title) == "RIUNIONE DI SEZIONE" || trimRight(idx[n - 1].title) == "Riunione di sezione";
  EXPECT_EQ(copies, 1);
  const std::string log = file("KVT.LOG");
  EXPECT_TRUE(contains(log, "Messaggio gia' in archivio, non letto")) << log;
  // Each call's one summary line.
  for (const char* bbs : {"IW2BSR", "IK1AAA"}) {
    EXPECT_EQ(countOf(log, std::string("Fine chiamata ") + bbs + ": "), 1u) << log;
  }
  EXPECT_TRUE(contains(log, "Fine chiamata IW2BSR: ")) << log;
  EXPECT_TRUE(contains(log, "messaggi inviati 0 letti 1, file scaricati 0 inviati 0, byte ricevuti ")) << log;
  EXPECT_TRUE(contains(log, "messaggi inviati 0 letti 0, file scaricati 0 inviati 0, byte ricevuti ")) << log;
  EXPECT_EQ(countOf(log, "esito regolare"), 2u) << log;
  EXPECT_EQ(file("KVT.ERR"), "");
  endStation();
}

// A download that takes a while shows its bytes so far on row 25.
TEST_F(MailEndToEnd, ALongDownloadShowsItsProgress) {
  writeConfig({"IW2BSR"});
  rig.writeSchedule("IW2BSR", "", "3000", "FBB5BSR");
  std::filesystem::create_directories(rig.path("serve/files"));
  std::vector<std::string> big;
  for (int i = 0; i < 400; ++i) big.push_back("Riga " + std::to_string(i) + " di un file lungo, scaricato piano piano");
  rig.writeLines("serve/files/GRANDE.TXT", big);
  rig.writeLines("DFIW2BSR", {"GRANDE.TXT"});
  ASSERT_TRUE(rig.startSim({"--serve", rig.path("serve"), "--rate", "0", "--connect-delay", "200", "--cps", "1500"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  std::set<std::string> seen;
  ASSERT_TRUE(waitFor([&] {
    const std::string s = rig.screen();
    const size_t at = s.find("IW2BSR: scaricamento GRANDE.TXT ");
    if (at != std::string::npos) seen.insert(s.substr(at, s.find(" byte", at) - at));
    return seen.size() >= 3;
  }, 90)) << rig.screenDump();
  ASSERT_TRUE(rig.waitSimLog("bye", 90)) << rig.screenDump();
  EXPECT_EQ(readLines(rig.path("GRANDE.TXT")), big);
  endStation();
}

// A call that fails leaves one KVT.ERR line naming the BBS and how it ended.
TEST_F(MailEndToEnd, AFailedCallLeavesOneErrorLine) {
  struct Case {
    const char* connect;
    const char* ended;
  };
  for (const Case& c : {Case{"busy", "Busy"}, Case{"silence", "tempo scaduto"}}) {
    SCOPED_TRACE(c.connect);
    Rig r;
    r.writeHelp();
    std::string line = runCapture({TNCSIM_BINARY, "--print-profile", "--kind", "fbb5"});
    r.writeLines("KVT.CNF", {"C./tnc:9600,N,8,1", "H TNC=K BEEP=N MYCALL=IW2E2E", line.substr(0, line.find('\n')), "* fine"});
    r.writeSchedule("IW2BSR", "", "3000", "FBB");
    ASSERT_TRUE(r.startSim({"--connect", c.connect, "--rate", "0", "--connect-delay", "200"}));
    ASSERT_TRUE(r.startKvt("@2024-03-10 10:29:55"));
    ASSERT_TRUE(r.waitSimLog("connecting IW2BSR", 30)) << r.screenDump();
    // Past the time-out of a BBS that never answers.
    if (std::string(c.connect) == "silence") r.moveClock("@2024-03-10 10:38:40");
    ASSERT_TRUE(waitFor([&] { return contains(readFile(r.path("KVT.LOG")), "Fine chiamata IW2BSR"); }, 30))
        << r.screenDump() << readFile(r.path("KVT.LOG"));
    const std::string err = readFile(r.path("KVT.ERR"));
    EXPECT_EQ(countOf(err, "\r\n"), 1u) << err;
    EXPECT_TRUE(contains(err, std::string("Chiamata IW2BSR fallita: ") + c.ended)) << err;
    EXPECT_TRUE(contains(readFile(r.path("KVT.LOG")), std::string("esito ") + c.ended));
    r.keys("Escape");
    EXPECT_TRUE(r.waitKvtEnded(10));
  }
}

}  // namespace
}  // namespace e2e
