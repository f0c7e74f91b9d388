// Whole calls against tncsim's BPQ and JNOS kinds (--kind bpq, --kind jnos)
// with the ready profiles of examples/profiles/: a message typed and sent,
// the list, every message read through the BBS's pager, the bye; the texts
// stored without the BBS's own words.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/message_index.h"
#include "tools/e2e/harness.h"

namespace e2e {
namespace {

// Reads the profile from the source tree through KVT_SOURCE_DIR, so the test runs the very files
// in examples/profiles and an edit there can break it.
std::vector<std::string> readyProfile(const std::string& file) {
  return readLines(std::string(KVT_SOURCE_DIR) + "/examples/profiles/" + file);
}

// One row of the parameter table. option is both the simulator's --kind value and the suffix of
// the test's name; endWords and firstRead must follow what the simulator sends and numbers for
// that kind.
struct Kind {
  const char* option;
  const char* file;
  const char* software;
  std::vector<std::string> simOptions;
  const char* endWords;  // the BBS's words after a text: never stored
  const char* firstRead; // the read command of the newest message
};

class MailboxEndToEnd : public ::testing::TestWithParam<Kind> {};

TEST_P(MailboxEndToEnd, AWholeCallWithTheReadyProfile) {
  if (!fileExists(TMUX_PROGRAM) || !fileExists(FAKETIME_LIBRARY)) GTEST_SKIP() << "tmux or libfaketime missing";
  const Kind& k = GetParam();
  Rig rig;
  std::vector<std::string> cnf{"C./tnc:9600,N,8,1", "H TNC=K BEEP=N MYCALL=IW2E2E"};
  for (const std::string& l : readyProfile(k.file)) cnf.push_back(l);
  cnf.push_back("* fine");
  rig.writeLines("KVT.CNF", cnf);
  rig.writeSchedule("IW2BSR", "", "3000", k.software);
  rig.writeHelp();
  std::filesystem::create_directories(rig.path("serve/messages"));
  for (int i = 1; i <= 3; ++i) {
    std::vector<std::string> msg{"Number: " + std::to_string(i), "Type: P", "To: IW2E2E", "From: IW2XYZ",
                                 "Date: 0310/101" + std::to_string(i), "Subject: Messaggio " + std::to_string(i), ""};
    // The third is long: the BBS pages it.
    const int lines = i == 3 ? 45 : 2;
    // For i = 3 this gives Riga 1 to Riga 45, more than two pages at the 20 lines set for bpq; the
    // other two messages have two lines each.
    for (int l = 1; l <= lines; ++l) msg.push_back("Riga " + std::to_string(l) + " del messaggio " + std::to_string(i));
    rig.writeLines("serve/messages/" + std::to_string(i) + ".msg", msg);
  }
  std::vector<std::string> o{"--kind", k.option, "--rate", "0", "--connect-delay", "300", "--user", "IW2E2E",
                             "--serve", rig.path("serve")};
  o.insert(o.end(), k.simOptions.begin(), k.simOptions.end());
  ASSERT_TRUE(rig.startSim(o));
  // The schedule entry is 3000, so starting at 10:29:20 leaves 40 seconds on the station's clock
  // to type the message before the call is due.
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:20"));
  ASSERT_TRUE(rig.waitScreen("Mi colleghero'", 20)) << rig.screen();
  rig.keys("m");
  ASSERT_TRUE(rig.waitScreen("Invio Messaggio a chi", 10)) << rig.screen();
  rig.typeLine("iw2xyz");
  ASSERT_TRUE(rig.waitScreen("Oggetto", 5));
  rig.typeLine("saluti");
  ASSERT_TRUE(rig.waitScreen("Privato(P/RETURN)", 5));
  rig.typeLine("P");
  ASSERT_TRUE(rig.waitScreen("BBS", 5));
  // This answer comes back as the "@ IK1BBS" part of the send command checked in the simulator's
  // log.
  rig.typeLine("IK1BBS");
  ASSERT_TRUE(rig.waitScreen("termina con '.'", 5)) << rig.screen();
  rig.typeLine("ciao");
  rig.typeLine(".");
  ASSERT_TRUE(rig.waitScreen("salvato!", 5)) << rig.screen();
  // Jumps to five seconds before the call, once the message is saved and so ready to go out with
  // it.
  rig.moveClock("@2024-03-10 10:29:55");

  ASSERT_TRUE(rig.waitSimLog("bbs closes the link", 120)) << rig.screenDump();
  auto file = [&](const std::string& name) { return readFile(rig.path(name)); };
  ASSERT_TRUE(waitFor([&] { return contains(file("KVT.LOG"), "*** DISCONNECTED"); }, 15)) << file("KVT.LOG");
  const std::string sim = rig.simLog();
  EXPECT_TRUE(contains(sim, "send SP IW2XYZ @ IK1BBS")) << sim;
  EXPECT_TRUE(contains(sim, "pager answered")) << sim;
  // The closing \r makes this match a whole command: "R 3\r" is not found in "R 35\r".
  EXPECT_TRUE(contains(rig.received(), k.firstRead)) << rig.received();
  EXPECT_TRUE(contains(rig.received(), "B\r"));
  // The sent message and the three read, none of them twice.
  ASSERT_TRUE(waitFor([&] {
    // The link closing does not mean the index is finished, so wait until its first record carries
    // dirtyFlag "0" before counting.
    const auto idx = readIndex(rig.path("KVT.MES"));
    return !idx.empty() && idx[0].dirtyFlag == "0";
  }, 10));
  const auto idx = readIndex(rig.path("KVT.MES"));
  int read = 0;
  // Message n is record idx[n - 1], and n also names its text file. Record 0 holds the flag waited
  // for above, so the count starts at 2.
  for (size_t n = 2; n <= idx.size(); ++n) {
    const kvt::MessageHeader& h = idx[n - 1];
    // Passes over the message typed here, which is not from IW2XYZ, and records with status D. A
    // served message stored twice would bring the count to 4.
    if (trimRight(h.from) != "IW2XYZ" || h.status == "D") continue;
    ++read;
    SCOPED_TRACE("message " + std::to_string(n));
    EXPECT_EQ(trimRight(h.to), "IW2E2E");
    // "Messaggio " is 10 characters; the number after it is left open because the storing order is
    // not checked.
    EXPECT_EQ(trimRight(h.title).substr(0, 10), "Messaggio ");
    const std::string text = file(kvt::messageFileName(static_cast<int>(n)));
    EXPECT_TRUE(contains(text, "Riga 1 del messaggio")) << text;
    EXPECT_FALSE(contains(text, k.endWords)) << text;
    EXPECT_FALSE(contains(text, " >")) << "prompt stored: " << text;
    // A text starting with CR LF would mean a blank line ahead of the body was stored with it.
    EXPECT_NE(text.substr(0, 2), "\r\n") << text;
    if (trimRight(h.title) == "Messaggio 3") {
      // The last line, with its CR LF, shows that the text went on to its end across the pager's
      // stops; the next two checks look for either kind's pager prompt left inside it.
      EXPECT_TRUE(contains(text, "Riga 45 del messaggio 3\r\n")) << text;
      EXPECT_FALSE(contains(text, "More(N=no)")) << text;
      EXPECT_FALSE(contains(text, "Continue..>")) << text;
    }
  }
  EXPECT_EQ(read, 3);
  EXPECT_EQ(file("KVT.ERR"), "");
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

// The lambda names the tests by kind, ending in /bpq and /jnos instead of an index, so option must
// stay unique and made of characters gtest accepts in a name.
INSTANTIATE_TEST_SUITE_P(Kinds, MailboxEndToEnd,
                         ::testing::Values(Kind{"bpq", "BPQ.CNF", "BPQ", {"--page-lines", "20"}, "[End of Message", "R 59\r"},
                                           Kind{"jnos", "JNOS.CNF", "JNOS", {}, "Area: ita", "R 3\r"}),
                         [](const ::testing::TestParamInfo<Kind>& p) { return std::string(p.param.option); });

}  // namespace
}  // namespace e2e
