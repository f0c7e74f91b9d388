// End-to-end tests: the real kvt program, driven through tmux like an
// operator, against tncsim. Files and wire bytes are checked as they are on
// disk; the clock is moved with libfaketime where a call must happen soon.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>

#include "platform/loopback_listener.h"
#include "store/message_index.h"
#include "tools/e2e/harness.h"
#include "tools/e2e/station_fixture.h"

namespace e2e {
namespace {

// The station on a TNC2 on a pseudo-terminal.
class EndToEnd : public StationTest {};

TEST_F(EndToEnd, SetUpBytesThroughARealPtyAndEscapeWritesCan) {
  struct Case {
    std::string portOptions, setUp;
  };
  for (const Case& c : {Case{"", "CONO OFF\r\rCR ON\r\rMON ON\r\r"},
                        Case{",LF", "CONO OFF\r\n\r\nCR ON\r\n\r\nMON ON\r\n\r\n"}}) {
    SCOPED_TRACE("port options '" + c.portOptions + "'");
    Rig r;
    r.writeConfig(c.portOptions);
    r.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
    r.writeHelp();
    ASSERT_TRUE(r.startSim({"--rate", "0"}));
    ASSERT_TRUE(r.startKvt());
    ASSERT_TRUE(waitFor([&] { return r.received().size() >= c.setUp.size(); }, 20)) << r.screenDump();
    EXPECT_EQ(r.received().substr(0, c.setUp.size()), c.setUp);
    // "MON ON" goes out once: the TNC's answer to it is no reason to say
    // it again, and nothing else goes out.
    const std::string monOn;
    EXPECT_FALSE(waitFor([&] { return r.received().size() > c.setUp.size(); }, 3)) << r.received();

    ASSERT_FALSE(r.kvtEnded());
    r.keys("Escape");
    ASSERT_TRUE(r.waitKvtEnded(10)) << r.screenDump();
    EXPECT_TRUE(fileExists(r.path("KVT.CAN")));
    EXPECT_EQ(r.received().size(), c.setUp.size() + monOn.size()) << "Escape while idle sends nothing";
  }
}

TEST_F(EndToEnd, TrafficTableFillsAndEscapeAppendsItToKvtCan) {
  rig.writeConfig();
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  rig.writeHelp();
  ASSERT_TRUE(rig.startSim({"--rate", "600", "--seed", "3"}));
  ASSERT_TRUE(rig.startKvt());
  expectTrafficTableThenKvtCan();
}

TEST_F(EndToEnd, HelpTopicsAsCapturedText) {
  rig.writeConfig();
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  rig.writeHelp();
  ASSERT_TRUE(rig.startSim({"--rate", "0"}));
  ASSERT_TRUE(rig.startKvt());
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
  rig.keys("h");
  const std::string prompt = "RETURN breve aiuto,lettera per aiuto (I,L,E,M,+,-,F(reccie))";
  ASSERT_TRUE(rig.waitScreen(prompt, 10)) << rig.screenDump();
  rig.keys("Enter");
  ASSERT_TRUE(rig.waitScreen("seconda riga dell'aiuto breve", 10)) << rig.screenDump();
  std::string s = rig.screen();
  EXPECT_EQ(s.rfind("Aiuto breve: H aiuto, L lista, M messaggio, ESC fine", 0), 0u) << s;
  EXPECT_FALSE(contains(s, "Lista del giorno"));
  EXPECT_FALSE(contains(s, "non si vede"));
  rig.keys("l");
  ASSERT_TRUE(rig.waitScreen("Lista del giorno: RETURN legge", 10)) << rig.screenDump();
  s = rig.screen();
  EXPECT_FALSE(contains(s, "Aiuto breve"));
  EXPECT_TRUE(contains(s, prompt));
  rig.keys("Escape");
  ASSERT_TRUE(mainScreenShown(10)) << rig.screenDump();
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

struct CallCase {
  std::string name, kind, software, node;
  // Expected index fields of the three listed messages, newest first.
  std::vector<std::array<std::string, 4>> headers;  // to, atBbs, from, title
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class FullCall : public EndToEnd, public ::testing::WithParamInterface<CallCase> {};

TEST_P(FullCall, MessagesFilesBothWaysAndAComposedMessage) {
  needFaketime();
  const CallCase& c = GetParam();
  rig.writeConfig();
  rig.writeSchedule("IW2BSR", c.node, kCallMmss, c.software);
  rig.writeHelp();
  rig.writeLines("DFIW2BSR", {"LEGGIMI.TXT", "FREQ.TXT FREQLOC.TXT"});
  rig.writeLines("UFIW2BSR", {"NOTE.TXT"});
  rig.writeLines("NOTE.TXT", {"Nota per la BBS", "seconda riga"});
  ASSERT_TRUE(rig.startSim({"--kind", c.kind, "--rate", "0", "--connect-delay", "300", "--upload-gap", "1500"}));
  ASSERT_TRUE(rig.startKvt(kBeforeCall));
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();

  // Compose a private message for the selected BBS.
  ASSERT_NO_FATAL_FAILURE(queueMessage("prova e2e", {"riga uno", "riga due"}));
  ASSERT_TRUE(mainScreenShown(10)) << rig.screenDump();

  // The call runs at 10:30:00 and ends with the BBS closing the link.
  ASSERT_TRUE(rig.waitSimLog("bbs closes the link", 90)) << rig.screenDump();
  ASSERT_TRUE(waitFor([&] {
    const auto idx = readIndex(rig.path("KVT.MES"));
    return !idx.empty() && idx[0].dirtyFlag == "0" && kvt::lastNumberOf(idx[0]) == 5;
  }, 20)) << rig.screenDump();

  // On the wire, in order: the composed message with one CR after the send
  // command, the upload, both downloads, the list, three reads, the bye.
  const std::string rx = rig.received();
  std::vector<std::string> expected;
  if (!c.node.empty()) expected.push_back("C " + c.node + "  \rC IW2BSR  \r");
  else expected.push_back("C IW2BSR  \r");
  expected.push_back("SP IW2XYZ\rPROVA E2E\rriga uno\rriga due\r/EX\r");
  expected.push_back("U NOTE.TXT\rNota per la BBS\rseconda riga\r");
  expected.push_back("D LEGGIMI.TXT\r");
  expected.push_back("D FREQ.TXT FREQLOC.TXT\r");
  expected.push_back("L\r");
  expected.push_back("R 10231\r");
  expected.push_back("R  1024\r");
  expected.push_back("R   987\r");
  expected.push_back("B\r");
  size_t at = rx.find("MON OFF\r\r");
  ASSERT_NE(at, std::string::npos) << rx;
  for (const auto& e : expected) {
    const size_t found = rx.find(e, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << e << "\nin: " << rx;
    at = found + e.size();
  }

  // What the BBS kept.
  EXPECT_EQ(readFile(rig.path("received/messages/0001.txt")),
            "Command: SP IW2XYZ\nSubject: PROVA E2E\n\nriga uno\nriga due\n");
  EXPECT_EQ(readFile(rig.path("received/files/NOTE.TXT")), "Nota per la BBS\nseconda riga\n");

  // Downloads under their local names; request lists and queue served.
  EXPECT_EQ(readLines(rig.path("LEGGIMI.TXT")),
            (std::vector<std::string>{"BBS IW2BSR - Milano", "Frequenza 144.850 MHz, 1200 baud.",
                                      "Sysop: Franco, IW2BSR.", "Buon traffico a tutti!"}));
  EXPECT_EQ(readLines(rig.path("FREQLOC.TXT")),
            (std::vector<std::string>{"144.800  APRS", "144.850  BBS e nodo IR2UFV", "430.875  nodo UHF"}));
  for (const char* served : {"MFIW2BSR", "DFIW2BSR", "UFIW2BSR"}) EXPECT_FALSE(fileExists(rig.path(served))) << served;

  // The index: the composed message 2, then the three listed ones.
  const auto idx = readIndex(rig.path("KVT.MES"));
  ASSERT_EQ(idx.size(), 5u);
  EXPECT_EQ(trimRight(idx[1].to), "IW2XYZ");
  EXPECT_EQ(idx[1].type.substr(0, 1), "P");
  EXPECT_EQ(trimRight(idx[1].title), "PROVA E2E");
  EXPECT_EQ(readLines(rig.path("MSG2.DAT")), (std::vector<std::string>{"riga uno", "riga due"}));
  const std::vector<std::string> bodyMarks{"73 de I2KFX", "IK2XYZ, segretario", "73 Franco"};
  for (size_t i = 0; i < 3; ++i) {
    const kvt::MessageHeader& h = idx[i + 2];
    SCOPED_TRACE("header " + std::to_string(i + 3));
    EXPECT_EQ(static_cast<int>(h.number), static_cast<int>(i + 3));
    EXPECT_NE(h.status, "D");
    EXPECT_EQ(trimRight(h.to), c.headers[i][0]);
    EXPECT_EQ(trimRight(h.atBbs), c.headers[i][1]);
    EXPECT_EQ(trimRight(h.from), c.headers[i][2]);
    EXPECT_EQ(trimRight(h.title), c.headers[i][3]);
    EXPECT_EQ(h.date, "10/03/24");
    const std::string text = readFile(rig.path(kvt::messageFileName(static_cast<int>(i + 3))));
    EXPECT_TRUE(contains(text, bodyMarks[i])) << text;
    EXPECT_FALSE(contains(text, c.kind == "fbb5" ? "IW2BSR BBS>" : "de IW2BSR>")) << "prompt stored";
  }

  // The event log tells the call's story; its last line, the disconnect,
  // may come a moment after the bye closed the batch.
  ASSERT_TRUE(waitFor([&] { return contains(readFile(rig.path("KVT.LOG")), "*** DISCONNECTED"); }, 20));
  const std::string log = readFile(rig.path("KVT.LOG"));
  for (const char* line : {" L\r\n", " B\r\n", "KILL MFIW2BSR", "KILL UFIW2BSR", "KILL DFIW2BSR",
                           "Registro testata messaggio  3", "Registro messaggio  5", "*** DISCONNECTED"})
    EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(^10/03/24 10:30:\d\d )"))) << log;

  // The day list shows what arrived today.
  ASSERT_TRUE(mainScreenShown(20)) << rig.screenDump();
  rig.keys("l");
  ASSERT_TRUE(rig.waitScreen("Lista giorno", 10)) << rig.screenDump();
  rig.keys("Enter");
  ASSERT_TRUE(rig.waitScreen(c.headers[1][3].substr(0, 20), 10)) << rig.screenDump();
  const std::string list = rig.screen();
  EXPECT_TRUE(contains(list, "PROVA E2E")) << list;
  EXPECT_TRUE(contains(list, c.headers[0][3].substr(0, 20))) << list;
  rig.keys("Escape");
  ASSERT_TRUE(mainScreenShown(10)) << rig.screenDump();
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

INSTANTIATE_TEST_SUITE_P(
    EachBbsKind, FullCall,
    ::testing::Values(
        CallCase{"FbbThroughTheNode", "fbb5", "FBB", "IR2UFV",
                 {{{"SAT", "@WW", "I2KFX", "Passaggi AO-7 e AO-27 del"}},
                  {{"ALL", "@ITA", "IK2XYZ", "Riunione di sezione ARI M"}},
                  {{"IW2XYZ", "", "IW2ABC", "Sked domenica 144.800"}}}},
        CallCase{"PbbsDirect", "pbbs", "PBBS", "",
                 {{{"SAT", "@WW", "I2KFX", "Passaggi AO-7 e AO-27 del"}},
                  {{"ALL", "@ITA", "IK2XYZ", "Riunione di sezione ARI M"}},
                  {{"IW2XYZ", "", "IW2ABC", "Sked domenica 144.800"}}}}),
    [](const ::testing::TestParamInfo<CallCase>& p) { return p.param.name; });

TEST_F(EndToEnd, BusyEndsTheCallWithEtxAndDisconnect) {
  needFaketime();
  rig.writeConfig();
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  rig.writeHelp();
  ASSERT_TRUE(rig.startSim({"--connect", "busy", "--rate", "0", "--connect-delay", "300"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  ASSERT_TRUE(rig.waitSimLog("busy", 40)) << rig.screenDump();
  ASSERT_TRUE(waitFor([&] { return contains(rig.received(), "\x03\rD\r\r"); }, 10)) << rig.received();
  const std::string rx = rig.received();
  EXPECT_LT(rx.find("C IW2BSR  \r"), rx.find("\x03\rD\r\r"));
  ASSERT_TRUE(waitFor([&] { return contains(readFile(rig.path("KVT.LOG")), "Busy from IW2BSR"); }, 10));
  // Back to idle: the main screen returns and monitoring is switched on.
  EXPECT_TRUE(mainScreenShown(20)) << rig.screenDump();
  EXPECT_TRUE(waitFor([&] { return rig.received().rfind("MON ON\r\r") > rx.find("\x03\rD\r\r"); }, 10));
  EXPECT_FALSE(fileExists(rig.path("received/messages")));
}

TEST_F(EndToEnd, SilentBbsEndsInATimeOut) {
  needFaketime();
  rig.writeConfig();
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  rig.writeHelp();
  ASSERT_TRUE(rig.startSim({"--connect", "silence", "--rate", "0"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  ASSERT_TRUE(rig.waitSimLog("connecting IW2BSR", 30)) << rig.screenDump();
  // The connect went out at 10:30:00: the clock moves on to some seconds
  // short of the 500, which then pass in real time.
  rig.moveClock("@2024-03-10 10:38:12");
  ASSERT_TRUE(waitFor([&] { return contains(readFile(rig.path("KVT.LOG")), "Time out"); }, 60))
      << rig.screenDump();
  EXPECT_TRUE(std::regex_search(readFile(rig.path("KVT.LOG")), std::regex(R"( Time out  50\d\r\n)")))
      << readFile(rig.path("KVT.LOG"));
  ASSERT_TRUE(waitFor([&] { return contains(rig.received(), "\x03\rd\r"); }, 10)) << rig.received();
  const std::string rx = rig.received();
  EXPECT_LT(rx.find("C IW2BSR  \r"), rx.find("\x03\rd\r"));
  EXPECT_TRUE(mainScreenShown(20)) << rig.screenDump();
  // Nothing came back after the connect: the radio path's self-check logs
  // it (device time-out, place 850) and opens the port again.
  EXPECT_TRUE(waitFor([&] { return contains(readFile(rig.path("KVT.ERR")), "  24  IN RIGA  850 "); }, 10))
      << readFile(rig.path("KVT.ERR"));
}

// The TNC reports the link lost in the middle of a read and the BBS says
// nothing more: the call ends some seconds later, not at the time-out.
TEST_F(EndToEnd, ALinkLostWhileReadingEndsTheCallWithinSeconds) {
  needFaketime();
  rig.writeConfig();
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  rig.writeHelp();
  ASSERT_TRUE(rig.startSim({"--lose-link", "1", "--loss", "close", "--rate", "0", "--connect-delay", "300",
                            "--keep-serving"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  ASSERT_TRUE(rig.waitSimLog("link lost", 60)) << rig.screenDump();
  const auto lost = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitFor([&] {
    const std::string rx = rig.received();
    return contains(rx, "R 10231\r") && rx.rfind("MON ON\r\r") > rx.find("R 10231\r");
  }, 20))
      << rig.screenDump();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - lost).count();
  EXPECT_LT(took, 15) << "seconds from the lost link to the end of the call";
  const std::string log = readFile(rig.path("KVT.LOG"));
  EXPECT_TRUE(contains(log, "*** DISCONNECTED")) << log;
  EXPECT_FALSE(contains(log, "Time out")) << log;
  EXPECT_TRUE(mainScreenShown(20)) << rig.screenDump();
  // The message cut off is not live; it waits for the next call.
  EXPECT_TRUE(fileExists(rig.path("RFIW2BSR"))) << readFile(rig.path("KVT.LOG")) << rig.simLog();
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

// kill -9 while the second of three listed messages is read; a restart;
// a next call whose BBS lists nothing new: the second and third are asked
// for and stored, the first is not asked again.
TEST_F(EndToEnd, KilledWhileReadingThenTheNextCallReadsWhatWasLeft) {
  needFaketime();
  rig.writeConfig();
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  rig.writeHelp();
  // The link goes quiet in the middle of the second read.
  ASSERT_TRUE(rig.startSim({"--lose-link", "2", "--loss", "silent", "--rate", "0", "--connect-delay", "300"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  ASSERT_TRUE(rig.waitSimLog("link lost", 60)) << rig.screenDump();
  // Listed newest first: 10231 became 2 (read whole), 1024 became 3 (cut
  // off), 987 became 4 (never asked for).
  ASSERT_TRUE(waitFor([&] { return fileExists(rig.path("MSG3.DAT")); }, 10)) << rig.screenDump();
  EXPECT_TRUE(contains(readFile(rig.path("MSG2.DAT")), "73 de I2KFX"));
  auto idx = readIndex(rig.path("KVT.MES"));
  ASSERT_EQ(idx.size(), 4u);
  EXPECT_EQ(idx[0].dirtyFlag, "1");
  EXPECT_NE(idx[1].status, "D") << "read whole: live";
  EXPECT_EQ(idx[2].status, "D") << "not live while its text arrives";
  EXPECT_FALSE(fileExists(rig.path("MSG4.DAT")));

  const pid_t pid = rig.kvtPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(rig.waitKvtEnded(10));
  EXPECT_TRUE(waitFor([&] { return !rig.simRunning(); }, 10)) << "the simulator ends when the station closes";
  // What waits for the next call to IW2BSR survived the kill.
  const std::vector<std::string> waiting = readLines(rig.path("RFIW2BSR"));
  ASSERT_EQ(waiting.size(), 3u) << readFile(rig.path("RFIW2BSR"));

  // Restart on the same directory; the BBS lists nothing new this time.
  const std::string readsBefore = rig.simLog();
  ASSERT_TRUE(rig.startSim({"--rate", "0", "--listed-before", "--connect-delay", "300"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 11:29:50"));
  // The simulator's log is appended to: only this run's part counts.
  auto thisRun = [&] { return rig.simLog().substr(readsBefore.size()); };
  ASSERT_TRUE(waitFor([&] { return contains(thisRun(), "bye"); }, 90)) << rig.screenDump();
  const std::string log = thisRun();
  EXPECT_TRUE(contains(log, "read 1024")) << log;
  EXPECT_TRUE(contains(log, "read 987")) << log;
  EXPECT_FALSE(contains(log, "read 10231")) << log;
  ASSERT_TRUE(waitFor([&] { return readIndex(rig.path("KVT.MES"))[0].dirtyFlag == "0"; }, 20)) << rig.screenDump();
  idx = readIndex(rig.path("KVT.MES"));
  ASSERT_EQ(idx.size(), 4u) << "each stored once, under the number it was listed with";
  for (int n = 2; n <= 4; ++n) {
    EXPECT_NE(idx[static_cast<size_t>(n - 1)].status, "D") << n;
    EXPECT_TRUE(fileExists(rig.path(kvt::messageFileName(n)))) << n;
  }
  EXPECT_TRUE(contains(readFile(rig.path("MSG2.DAT")), "73 de I2KFX"));
  EXPECT_FALSE(fileExists(rig.path("RFIW2BSR")));
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The station on a software TNC: tncsim plays direwolf's AGW port.
class AgwEndToEnd : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(useFreePort());
    rig.writeAgwConfig(port);
    rig.writeHelp();
  }
};

TEST_F(AgwEndToEnd, ACallSendsTheQueuedMessageListsReadsAndSaysBye) {
  needFaketime();
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  ASSERT_TRUE(rig.startAgwSim(port, {"--rate", "0", "--connect-delay", "300"}));
  ASSERT_TRUE(rig.startKvt(kBeforeCall));
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
  // Registered with the "H" line's call; the set-up's MON ON finds the
  // monitor already on.
  ASSERT_TRUE(rig.waitSimLog("agw registered IW2E2E", 10)) << rig.screenDump();

  ASSERT_NO_FATAL_FAILURE(queueMessage("via direwolf", {"riga uno"}));

  ASSERT_TRUE(rig.waitSimLog("bbs closes the link", 90)) << rig.screenDump();
  ASSERT_TRUE(waitFor([&] {
    const auto idx = readIndex(rig.path("KVT.MES"));
    return !idx.empty() && idx[0].dirtyFlag == "0" && kvt::lastNumberOf(idx[0]) == 5;
  }, 20)) << rig.screenDump();
  // The monitor goes on again with the first line after the call.
  ASSERT_TRUE(waitFor([&] {
    const std::string log = rig.simLog();
    const size_t closed = log.rfind("bbs closes the link");
    return closed != std::string::npos && log.find("agw monitor on", closed) != std::string::npos;
  }, 20)) << rig.simLog();
  ASSERT_NO_FATAL_FAILURE(expectSimEvents({"agw monitor off", "connecting IW2BSR", "connected to bbs",
                                           "send SP IW2XYZ", "list", "read 10231", "read 1024", "read 987", "bye",
                                           "bbs closes the link", "agw monitor on"}));
  EXPECT_EQ(file("received/messages/0001.txt"),
            "Command: SP IW2XYZ\nSubject: VIA DIREWOLF\n\nriga uno\n");
  EXPECT_FALSE(fileExists(rig.path("MFIW2BSR")));
  const auto idx = readIndex(rig.path("KVT.MES"));
  ASSERT_EQ(idx.size(), 5u);
  EXPECT_EQ(trimRight(idx[4].title), "Sked domenica 144.800");
  EXPECT_TRUE(contains(file("MSG5.DAT"), "73 Franco"));
  const std::string log = file("KVT.LOG");
  for (const char* line : {"SP IW2XYZ", " L\r\n", " B\r\n", "KILL MFIW2BSR", "*** DISCONNECTED"})
    EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
  EXPECT_EQ(linkErrors(file("KVT.ERR")), 0) << file("KVT.ERR");
  ASSERT_TRUE(mainScreenShown(20)) << rig.screenDump();
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

TEST_F(AgwEndToEnd, RetryoutEndsTheCall) {
  needFaketime();
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  ASSERT_TRUE(rig.startAgwSim(port, {"--rate", "0", "--connect", "retry", "--connect-delay", "250"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  ASSERT_TRUE(rig.waitSimLog("retry count exceeded", 40)) << rig.screenDump();
  ASSERT_TRUE(waitFor([&] { return contains(file("KVT.LOG"), "*** retry count exceeded"); }, 10)) << rig.screenDump();
  // The call is over: the main screen, and monitoring switched on again.
  EXPECT_TRUE(mainScreenShown(20)) << rig.screenDump();
  EXPECT_TRUE(rig.waitSimLog("agw monitor on", 20)) << rig.simLog();
  EXPECT_FALSE(fileExists(rig.path("received/messages")));
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

TEST_F(AgwEndToEnd, ASimulatorKilledAndRestartedIsAnOutageThenTheNextCallRuns) {
  needFaketime();
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  ASSERT_TRUE(rig.startAgwSim(port, {"--rate", "0", "--connect-delay", "300"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:20:00"));
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
  ASSERT_TRUE(rig.waitSimLog("agw registered IW2E2E", 10)) << rig.screenDump();

  rig.stopSim();
  ASSERT_TRUE(rig.waitScreen("Porta non disponibile, riprovo", 15)) << rig.screenDump();
  ASSERT_TRUE(waitFor([&] { return fileExists(rig.path("KVT.ERR")); }, 5));

  const size_t logBefore = rig.simLog().size();
  ASSERT_TRUE(rig.startAgwSim(port, {"--rate", "0", "--connect-delay", "300"}));
  ASSERT_TRUE(waitFor([&] { return rig.simLog().find("agw registered IW2E2E", logBefore) != std::string::npos; }, 15))
      << rig.screenDump();
  ASSERT_TRUE(waitFor([&] { return !contains(rig.screen(), "Porta non disponibile"); }, 10)) << rig.screenDump();
  // The seconds of outage, retried once a second, left one line: the read
  // or write that failed (or the registration's answer, when it was still
  // awaited).
  EXPECT_EQ(linkErrors(file("KVT.ERR")), 1) << file("KVT.ERR");

  rig.moveClock("@2024-03-10 10:29:56");
  ASSERT_TRUE(rig.waitSimLog("bbs closes the link", 90)) << rig.screenDump();
  EXPECT_TRUE(waitFor([&] { return contains(file("KVT.LOG"), "*** DISCONNECTED"); }, 10)) << file("KVT.LOG");
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

// The software TNC is killed in the middle of a call: the call ends at
// once, and the station waits for the server to come back.
TEST_F(AgwEndToEnd, AServerKilledMidCallEndsTheCallAtOnce) {
  needFaketime();
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  ASSERT_TRUE(rig.startAgwSim(port, {"--rate", "0", "--connect-delay", "300", "--lose-link", "1", "--loss", "silent"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  ASSERT_TRUE(rig.waitSimLog("link lost", 60)) << rig.screenDump();
  rig.stopSim();
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitFor([&] { return contains(file("KVT.LOG"), "Collegamento perso"); }, 10)) << rig.screenDump();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  EXPECT_LT(took, 4) << "seconds from the kill to the end of the call";
  EXPECT_TRUE(mainScreenShown(10)) << rig.screenDump();
  EXPECT_TRUE(rig.waitScreen("Porta non disponibile, riprovo", 10)) << rig.screenDump();
  EXPECT_FALSE(contains(file("KVT.LOG"), "Time out"));
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

// The server reports the BBS's link down after half a text line.
TEST_F(AgwEndToEnd, ALinkLostInMidLineEndsTheCallAtOnce) {
  needFaketime();
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  ASSERT_TRUE(rig.startAgwSim(port, {"--rate", "0", "--connect-delay", "300", "--lose-link", "1", "--loss", "mid-line",
                                     "--keep-serving"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  expectMidLineLossEndsTheCall();
}

// The BBS's TNC gone in the middle of a line of a read: the server's link
// (direwolf's) polls it after its idle time and gives up after three polls;
// the call ends then, not at the 500 s time-out, and KVT.LOG says how.
TEST_F(AgwEndToEnd, ADeadFarEndEndsTheCallOnTheServersRetryout) {
  needFaketime();
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  ASSERT_TRUE(rig.startAgwSim(port, {"--rate", "0", "--connect-delay", "300", "--lose-link", "1", "--loss", "tnc-gone",
                                     "--t3", "6000", "--t1", "1000", "--n2", "3"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  expectADeadFarEndEndsTheCallWithItsReason(20);
}

// Two messages read whole in a call that breaks in the third; the BBS lists
// all three again at the next call: each is stored once.
TEST_F(AgwEndToEnd, AMessageReadWholeInABrokenCallIsNotStoredAgain) {
  needFaketime();
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  ASSERT_TRUE(rig.startAgwSim(port, {"--rate", "0", "--connect-delay", "300", "--lose-link", "3", "--loss", "close",
                                     "--relist-after-loss", "--keep-serving"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:55"));
  expectARelistedMessageReadWholeIsStoredOnce();
}

TEST_F(AgwEndToEnd, TheTrafficTableFillsFromMonitorFrames) {
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  ASSERT_TRUE(rig.startAgwSim(port, {"--rate", "600", "--seed", "3"}));
  ASSERT_TRUE(rig.startKvt());
  expectTrafficTableThenKvtCan();
}

TEST_F(AgwEndToEnd, AServerWithNoPlaceLeftIsAPortThatCannotBeOpened) {
  rig.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  ASSERT_TRUE(rig.startAgwSim(port, {"--rate", "0", "--agw-ignore", "--keep-serving"}));
  ASSERT_TRUE(rig.startKvt());
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
  // Row 25 in the screen's words; the server's silence, in the link's, in KVT.ERR.
  ASSERT_TRUE(rig.waitScreen("Porta non disponibile, riprovo: ", 20)) << rig.screenDump();
  ASSERT_TRUE(waitFor([&] { return contains(file("KVT.ERR"), "ERRORE  24  IN RIGA  120"); }, 20)) << file("KVT.ERR");
  EXPECT_TRUE(contains(file("KVT.ERR"), "no answer to IW2E2E's registration")) << file("KVT.ERR");
  EXPECT_FALSE(contains(rig.screen(), "no answer to")) << rig.screenDump();
  // The station stays responsive meanwhile.
  rig.keys("h");
  EXPECT_TRUE(rig.waitScreen("RETURN breve aiuto", 10)) << rig.screenDump();
  rig.keys("Escape");
  ASSERT_TRUE(mainScreenShown(10)) << rig.screenDump();
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

std::string fbbProfile() {
  const std::string s = runCapture({TNCSIM_BINARY, "--print-profile", "--kind", "fbb5"});
  return s.substr(0, s.find('\n'));
}

TEST_F(AgwEndToEnd, BadAgwPortLinesStopWithAClearMessage) {
  for (const char* line : {"CAGW:", "CAGW:localhost:agw"}) expectRefusedPortLine(line);
  // A host that does not resolve: the station runs and says so on row 25.
  Rig r;
  r.writeLines("KVT.CNF", {"CAGW:kvt-no-such-host.invalid:8000", "H TNC=K BEEP=N MYCALL=IW2E2E",
                           fbbProfile(), "* fine"});
  r.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  r.writeHelp();
  ASSERT_TRUE(r.startKvt());
  ASSERT_TRUE(r.waitScreen("kvt-no-such-host.invalid", 20)) << r.screenDump();
  r.keys("Escape");
  EXPECT_TRUE(r.waitKvtEnded(10));
}

// A network TNC whose host drops every connection attempt (a listener whose
// backlog one connection fills): the station never waits on the connect,
// so its first screen comes at once and its clock moves every second.
class UnansweredTnc : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!fileExists(TMUX_PROGRAM)) GTEST_SKIP() << "tmux is missing (make deps installs it)";
    ASSERT_NE(host_.port(), 0);
  }
  // The time of day on row 22, as the idle display writes it.
  std::string clockShown() {
    std::stringstream rows(rig.screen());
    std::string row;
    for (int i = 1; i <= 22 && std::getline(rows, row); ++i) {
    }
    return row.size() >= 77 ? row.substr(69, 8) : std::string();
  }
  Rig rig;
  const kvt::LoopbackListener host_ = kvt::LoopbackListener::unanswered();
};

TEST_P(UnansweredTnc, TheClockTicksEverySecondThroughTheOutage) {
  const std::string fbb = runCapture({TNCSIM_BINARY, "--print-profile", "--kind", "fbb5"});
  rig.writeLines("KVT.CNF", {std::string("C") + GetParam() + ":127.0.0.1:" + std::to_string(host_.port()),
                             "H TNC=K BEEP=N MYCALL=IW2E2E", fbb.substr(0, fbb.find('\n')), "* fine"});
  rig.writeSchedule("IW2BSR", "", "3000", "FBB");
  rig.writeHelp();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(rig.startKvt());
  ASSERT_TRUE(waitFor([&] { return contains(rig.screen(), "Mi colleghero'"); }, 5)) << rig.screenDump();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 4)
      << "seconds to the first screen";
  // Twelve seconds: more than two connect attempts of five seconds each.
  std::vector<std::string> seen;
  double longestGap = 0;
  auto lastChange = std::chrono::steady_clock::now();
  const auto until = lastChange + std::chrono::seconds(12);
  while (std::chrono::steady_clock::now() < until) {
    const std::string shown = clockShown();
    const auto now = std::chrono::steady_clock::now();
    if (!shown.empty() && (seen.empty() || shown != seen.back())) {
      if (!seen.empty()) longestGap = std::max(longestGap, std::chrono::duration<double>(now - lastChange).count());
      seen.push_back(shown);
      lastChange = now;
    }
    waitFor([] { return false; }, 0.1);
  }
  EXPECT_GE(seen.size(), 10u) << rig.screenDump();
  EXPECT_LT(longestGap, 2.0) << "the clock stood still";
  // Keys are served too: the help opens at once.
  rig.keys("h");
  EXPECT_TRUE(waitFor([&] { return !contains(rig.screen(), "Mi colleghero'"); }, 3)) << rig.screenDump();
  rig.keys("Escape");
  ASSERT_TRUE(waitFor([&] { return contains(rig.screen(), "Mi colleghero'"); }, 5)) << rig.screenDump();
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(15)) << rig.screenDump();
}

INSTANTIATE_TEST_SUITE_P(TcpAndAgw, UnansweredTnc, ::testing::Values("TCP", "AGW"));

}  // namespace
}  // namespace e2e
