// The status page as the station runs it, on fakes: the "W" line's rules at
// start-up, the page through a whole call, and the call history.
#include "app/status_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/main_loop.h"
#include "app/startup.h"
#include "app/faulty_station.h"
#include "calls/transfer_test_support.h"
#include "core/call_history.h"
#include "core/error_places.h"
#include "core/test_files.h"
#include "platform/fake_http_server.h"

namespace kvt {
namespace {

using transfer_test::FaultyStation;
using transfer_test::ScriptedBbs;

// Shared by config() and by the tests that write a second station's KVT.CNF by hand, so all the
// stations here run with the same BBS profile.
const std::string kProfile = "SFBB     01071420000035BBS>04\r\n";

// Each test calls config() first and startUp() after it. SetUp() puts one schedule entry in
// KVT.DAT and sets the clock to 10:04:50, so the first call is due at 10:05:00, ten seconds into
// the run.
struct PageRun : ::testing::Test {
  void SetUp() override {
    f.dir.write("KVT.DAT", "IW2BSR          0500FBB     0023\r\nfine\r\n");
    f.clock.setTimeOfDay(10, 4, 50);
    // The maker has to be in place before startUp(), because the server is made and opened there.
    // With it the page runs on a fake instead of a real socket.
    st.page.maker = servers.maker();
  }
  // wLine carries its own line ends, since "fine" follows it directly. An empty string gives a
  // configuration without a page, and a test may pass more than one line.
  void config(const std::string& wLine) {
    f.dir.write("KVT.CNF", "CCOM1:9600,N,8,1\r\nHTNC=K BEEP=N MYCALL=IK2ABC\r\n" + kProfile + wLine + "fine\r\n");
  }
  // Usable only after a startUp() that made a server, as servers.last is dereferenced unchecked.
  // It drops the status code, so tests that care about it call get() themselves.
  std::string page(const std::string& target) const { return servers.last->get(target).body; }

  FaultyStation f;
  // A reference into f, so f must stay declared above it.
  Station& st = f.station;
  FakeHttpServers servers;
};

TEST_F(PageRun, NoWLineNoPage) {
  config("");
  ASSERT_TRUE(startUp(st)) << st.stopMessage;
  runPass(st);
  EXPECT_EQ(servers.made, 0);
  EXPECT_EQ(f.waiter.side, nullptr);
}

TEST_F(PageRun, ALoopbackPageIsServedFromTheWait) {
  config("W 127.0.0.1:8080\r\n");
  ASSERT_TRUE(startUp(st)) << st.stopMessage;
  ASSERT_NE(servers.last, nullptr);
  EXPECT_EQ(servers.last->address, "127.0.0.1");
  EXPECT_EQ(servers.last->port(), 8080);
  // The server is hooked to the waiter as its side, so requests are served while the main loop
  // waits.
  EXPECT_EQ(f.waiter.side, servers.last);
  EXPECT_EQ(servers.last->get("/").status, 503);  // no pass yet
  runPass(st);
  EXPECT_GT(servers.last->serves, 0);
  const std::string home = page("/");
  EXPECT_NE(home.find("KVT <span class=\"air\">IK2ABC</span>"), std::string::npos);
  // The entry's minute 05 applied to a clock at 10:04:50 gives 10:05:00 in the same hour.
  EXPECT_NE(home.find("Voce 1: <span class=\"air\">IW2BSR</span> alle 10:05:00"), std::string::npos) << home;
  EXPECT_NE(home.find("COM1:9600,N,8,1"), std::string::npos);
  EXPECT_NE(f.dir.read("KVT.LOG").find("Pagina di stato su 127.0.0.1:8080"), std::string::npos);
}

TEST_F(PageRun, TheBaseTheQueuesAndTheLogsAreReadForThePage) {
  config("W 127.0.0.1:8080\r\n");
  // Messages 2 and 3 stay active, while the last argument makes number 4 a deleted one. Number 3
  // is addressed in lower case and must still count as personal for IK2ABC.
  f.storeMessage(2, "B ", "TUTTI", "Riunione", "testo uno\r\n");
  f.storeMessage(3, "P ", "ik2abc", "Per me <b>", "ciao \x1b[2J\r\n");
  f.storeMessage(4, "B ", "TUTTI", "Vecchio", "", true);
  f.dir.write("MFIW2BSR", " 2 \r\n 3 \r\n");
  f.dir.write("UFIW2BSR", "A.TXT\r\n");
  ASSERT_TRUE(startUp(st)) << st.stopMessage;
  runPass(st);
  const std::string home = page("/");
  EXPECT_NE(home.find("Attivi 2, cancellati 1, personali per <span class=\"air\">IK2ABC</span> 1"), std::string::npos)
      << home;
  // The row's figures follow the queue files: 2 for the two numbers in MFIW2BSR, 0 as there is no
  // DFIW2BSR, 1 for the single name in UFIW2BSR.
  EXPECT_NE(home.find("<td><span class=\"air\">IW2BSR</span></td><td class=\"n\">2</td><td class=\"n\">0</td>"
                      "<td class=\"n\">1</td>"),
            std::string::npos);
  EXPECT_NE(home.find("Pagina di stato su 127.0.0.1:8080"), std::string::npos);  // KVT.LOG's last lines
  const std::string list = page("/messages");
  EXPECT_LT(list.find("/messages/3"), list.find("/messages/2"));  // newest first
  EXPECT_EQ(list.find("/messages/4"), std::string::npos);
  EXPECT_NE(page("/messages/3").find("Per me &lt;b&gt;"), std::string::npos);
  // The ESC byte of the stored text must come out as a visible arrow, with the rest of the
  // sequence left as plain text.
  EXPECT_NE(page("/messages/3").find("ciao \u2190[2J"), std::string::npos);

  // A message stored later shows once the page is asked again after the
  // file-read parts went stale, not before.
  f.storeMessage(5, "B ", "TUTTI", "Nuovo", "x\r\n");
  runPass(st);
  EXPECT_EQ(page("/messages").find("/messages/5"), std::string::npos);
  // Advancing by the whole freshness time makes the earlier reading stale whatever its age was;
  // the next pass then reads the files again.
  f.clock.advance(kSlowFreshSeconds);
  runPass(st);
  EXPECT_NE(page("/messages").find("/messages/5"), std::string::npos);
}

TEST_F(PageRun, BadWLinesStopTheStationWithAClearMessage) {
  struct Case {
    const char* line;
    const char* said;
  };
  // In order: an address off loopback without a token, a token of only 5 characters, an address
  // without a port, and two lines that would each be valid alone.
  const Case cases[] = {
      {"W 0.0.0.0:8080\r\n", "needs TOKEN=secret of at least 16 characters"},
      {"W 192.168.1.2:8080,TOKEN=short\r\n", "at least 16 characters"},
      {"W 127.0.0.1\r\n", "address:port"},
      {"W 127.0.0.1:8080\r\nW 127.0.0.1:8081\r\n", "only one W line"},
  };
  for (const Case& c : cases) {
    // A new station for each case, so that no stop message or KVT.ERR line is left over from the
    // case before. config() writes only to the fixture's station, hence the files written by hand.
    FaultyStation g;
    g.dir.write("KVT.DAT", "IW2BSR          0500FBB     0023\r\nfine\r\n");
    g.dir.write("KVT.CNF", "CCOM1:9600,N,8,1\r\nHTNC=K BEEP=N MYCALL=IK2ABC\r\n" + kProfile + c.line + "fine\r\n");
    FakeHttpServers made;
    g.station.page.maker = made.maker();
    EXPECT_FALSE(startUp(g.station)) << c.line;
    // rfind() with position 0 can match only at the start, so this checks the prefix of the
    // message.
    EXPECT_EQ(g.station.stopMessage.rfind("Riga W di KVT.CNF non valida: ", 0), 0u) << g.station.stopMessage;
    EXPECT_NE(g.station.stopMessage.find(c.said), std::string::npos) << g.station.stopMessage;
    EXPECT_TRUE(hasPlace(g, place::kStatusPageLine));
    // The line is refused before the maker is asked for a server.
    EXPECT_EQ(made.made, 0);
  }
}

TEST_F(PageRun, AnAddressThatCannotBeServedStopsTheStation) {
  config("W 127.0.0.1:8080\r\n");
  // The W line itself is valid here; the failure comes from opening the server, and so has its own
  // message and its own place in KVT.ERR.
  servers.failWith = 70;
  EXPECT_FALSE(startUp(st));
  EXPECT_EQ(st.stopMessage, "Pagina di stato: impossibile servire 127.0.0.1:8080 (address in use)");
  EXPECT_TRUE(hasPlace(f, place::kStatusPageOpen));
}

TEST_F(PageRun, WithATokenOffLoopbackOnlyTheTokenSeesThePage) {
  // The token has exactly 16 characters, the shortest length accepted.
  config("W 0.0.0.0:8080,TOKEN=0123456789abcdef\r\n");
  ASSERT_TRUE(startUp(st)) << st.stopMessage;
  runPass(st);
  EXPECT_EQ(servers.last->get("/").status, 401);
  EXPECT_EQ(servers.last->request("GET", "/api/status", "Bearer 0123456789abcdef").status, 200);
  // The secret is in no log.
  EXPECT_EQ(f.dir.read("KVT.LOG").find("0123456789abcdef"), std::string::npos);
}

// Every file's bytes, by name.
std::map<std::string, std::string> filesOf(const FaultyStation& f) {
  std::map<std::string, std::string> out;
  // Directory order is unspecified; the map sorts by name, so two snapshots compare equal exactly
  // when names and contents agree.
  for (const auto& e : std::filesystem::directory_iterator(f.dir.path()))
    out[e.path().filename().string()] = f.dir.read(e.path().filename().string());
  return out;
}

TEST_F(PageRun, NothingThePageDoesChangesAFile) {
  config("W 127.0.0.1:8080\r\n");
  f.dir.write("MFIW2BSR", " 2 \r\n");
  ASSERT_TRUE(startUp(st)) << st.stopMessage;
  runPass(st);
  // Taken after start-up and a pass, which write files of their own. No pass runs before the
  // second snapshot, so a difference could come only from the requests.
  const std::map<std::string, std::string> before = filesOf(f);
  for (const char* method : {"GET", "HEAD", "POST", "PUT", "DELETE"}) {
    for (const char* target : {"/", "/messages", "/messages/2", "/api/status", "/metrics", "/page.js", "/x"})
      servers.last->request(method, target);
  }
  EXPECT_EQ(filesOf(f), before);
}

// The page during a call and after it, and the call's line in KVT.HIS.
TEST_F(PageRun, ACallShowsUnderWayThenInTheHistory) {
  config("W 127.0.0.1:8080\r\n");
  f.dir.write("DFIW2BSR", "REMOTE.TXT\r\n");
  ScriptedBbs bbs(f.link, f.waiter);
  bbs.startAtTnc();
  bbs.files["REMOTE.TXT"] = {"remote text"};
  ASSERT_TRUE(startUp(st)) << st.stopMessage;
  std::string during;
  // The hook runs in the middle of a pass, with the call under way. The page shows the state last
  // handed to it, so it is updated by hand before it is read.
  bbs.onCommand = [&](const std::string& line) {
    // "L" follows the download, which is why the page already counts one file received.
    if (line == "L") {
      updateStatusPage(st);
      during = page("/");
    }
  };
  // The call is due at 10:05:00 and has three seconds to finish. The limit on passes ends the loop
  // if the clock never shows that exact second.
  for (int i = 0; i < 100 && timeOfDayText(f.clock.now()) != "10:05:03"; ++i) runPass(st);
  ASSERT_EQ(bbs.commands, (std::vector<std::string>{"D REMOTE.TXT", "L", "B"}));
  EXPECT_NE(during.find("<section id=\"current\"><h2>Chiamata in corso</h2><p><span class=\"air\">IW2BSR</span> · "
                        "lista dei messaggi"),
            std::string::npos)
      << during;
  EXPECT_NE(during.find("file ricevuti 1"), std::string::npos);

  const std::string history = f.dir.read(kHistoryName);
  const std::optional<CallSummary> c = parseHistoryLine(history.substr(0, history.find("\r\n")));
  ASSERT_TRUE(c) << history;
  EXPECT_EQ(c->bbs, "IW2BSR");
  EXPECT_EQ(c->end, CallEnd::Completed);
  EXPECT_EQ(c->filesDown, 1);
  EXPECT_EQ(c->messagesSent, 0);
  EXPECT_GT(c->bytesIn, 0u);
  EXPECT_GT(c->bytesOut, 0u);
  // The first line end is also the last two bytes of the file.
  EXPECT_EQ(history.find("\r\n"), history.size() - 2);  // one line

  const std::string after = page("/");
  EXPECT_NE(after.find("Nessuna chiamata in corso"), std::string::npos);
  EXPECT_NE(after.find("riuscita"), std::string::npos);
  EXPECT_NE(page("/metrics").find("kvt_calls_total{outcome=\"done\"} 1\n"), std::string::npos);
  EXPECT_NE(page("/api/status").find("\"files_down\":1"), std::string::npos);
}

TEST_F(PageRun, ACallCutShortIsAFailedOneAndTheHistorySurvivesARestart) {
  // No W line: the history is kept even when no page is served.
  config("");
  ScriptedBbs bbs(f.link, f.waiter);
  bbs.startAtTnc();
  bbs.files["REMOTE.TXT"] = {"line 1", "line 2"};
  // The link drops after the first of the file's two lines, so the download is incomplete and must
  // not be counted.
  bbs.lostAfter = "line 1";
  f.dir.write("DFIW2BSR", "REMOTE.TXT\r\n");
  ASSERT_TRUE(startUp(st)) << st.stopMessage;
  // The first loop waits for the call to begin, the second for it to end; a single loop on
  // active() would stop before the call had started.
  for (int i = 0; i < 100 && !st.call.active(); ++i) runPass(st);
  for (int i = 0; i < 1000 && st.call.active(); ++i) runPass(st);
  runPass(st);
  const std::vector<CallSummary> calls = loadHistory(f.station.io.files);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(callFailed(calls[0].end));
  EXPECT_EQ(calls[0].filesDown, 0);

  // Another run of the station reads it back for its page.
  FaultyStation again;
  // The damaged line must be skipped without losing the good one before it: the count below is
  // still one failed call, read from the file, not made by this station.
  again.dir.write("KVT.HIS", f.dir.read("KVT.HIS") + "damaged line\r\n");
  again.dir.write("KVT.DAT", "IW2BSR          0500FBB     0023\r\nfine\r\n");
  again.dir.write("KVT.CNF", "CCOM1:9600,N,8,1\r\nHTNC=K BEEP=N MYCALL=IK2ABC\r\n" + kProfile +
                                 "W 127.0.0.1:8080\r\nfine\r\n");
  FakeHttpServers made;
  again.station.page.maker = made.maker();
  ASSERT_TRUE(startUp(again.station)) << again.station.stopMessage;
  runPass(again.station);
  EXPECT_NE(made.last->get("/metrics").body.find("kvt_calls_total{outcome=\"failed\"} 1\n"), std::string::npos);
}

}  // namespace
}  // namespace kvt
