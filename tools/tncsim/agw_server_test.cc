// The simulated AGW port against the station's own AGW TNC: what the
// station writes goes through both, as it would through direwolf.
#include "tools/tncsim/agw_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tnc/agw_frame.h"
#include "tnc/agw_tnc.h"

namespace tncsim {
namespace {

using namespace std::string_literals;

// Joins the server to the station's own TNC in memory: bytes go through both codecs, and time is
// the number in now, so long timers pass at once. The constructor already runs the first exchange,
// so a test can check the registration straight away.
struct Pair {
  explicit Pair(SimOptions o) : options(std::move(o)) {
    options.receivedDir = (std::filesystem::temp_directory_path() / "tncsim-agw-test").string();
    server = std::make_unique<AgwServer>(options, builtInLibrary(), store, [this](std::string_view e) {
      events += std::string(e) + "\n";
    });
    server->clockText = [] { return std::string("10:05:00"); };
    server->setStationPresent(true, now);
    tnc.start();
    pass();
  }
  // Frames both ways until both are quiet; then the clock runs for ms.
  std::string run(std::string_view stationBytes = "", int64_t ms = 0) {
    tnc.stationBytes(stationBytes);
    std::string text = pass();
    const int64_t end = now + ms;
    // Steps from one deadline to the next, so that each timer fires at its own time and its
    // effects are exchanged before the clock moves on. With now at 0 and ms 1000, a deadline at
    // 400 ticks at 400 and the run still ends at 1000. The max keeps the clock from going back
    // when a deadline is already past.
    for (;;) {
      const int64_t d = server->nextDeadline();
      if (d < 0 || d > end) break;
      now = std::max(now, d);
      server->tick(now);
      text += pass();
    }
    now = end;
    server->tick(now);
    return text + pass();
  }
  std::string pass() {
    std::string text;
    // An answer from one side can set off another from the other, so rounds repeat until neither
    // has anything to send. The limit of 100 ends an exchange that would otherwise go on for ever.
    for (int i = 0; i < 100; ++i) {
      std::string up;
      for (const kvt::AgwFrame& f : tnc.takeFrames()) up += kvt::encodeAgwFrame(f);
      if (!up.empty()) server->receive(up, now);
      const std::string down = server->takeOutput(1 << 20, now);
      std::vector<kvt::AgwFrame> frames;
      EXPECT_TRUE(decoder.feed(down, frames)) << decoder.problem();
      for (const auto& f : frames) tnc.serverFrame(f);
      text += tnc.takeText();
      if (up.empty() && down.empty()) break;
    }
    return text;
  }

  // The server keeps a reference to this member, so it is declared earlier and destroyed later
  // than the server, and a Pair has to stay where it was built.
  SimOptions options;
  ReceivedStore store{(std::filesystem::temp_directory_path() / "tncsim-agw-test").string()};
  std::string events;
  std::unique_ptr<AgwServer> server;
  kvt::AgwTnc tnc{"IW2ABC", 1};
  kvt::AgwDecoder decoder;
  int64_t now = 0;
};

// Without monitored traffic, which would come in between, the tests can compare the station's
// whole text exactly.
SimOptions quiet() {
  SimOptions o;
  o.monitorRate = 0;
  o.agw = true;
  return o;
}

TEST(AgwServer, ACallToTheBbsAndBack) {
  Pair p(quiet());
  EXPECT_EQ(p.tnc.registration(), kvt::AgwTnc::Registration::Done);
  EXPECT_EQ(p.run("MON OFF\r\r"), "MONITOR was ON\r");
  // The clock stands still in this run and the server answers a connect after a delay, so nothing
  // shows until the next run lets time pass.
  EXPECT_EQ(p.run("C IW2BSR  \r"), "");
  const std::string banner = p.run("", 1000);
  EXPECT_EQ(banner.rfind("*** CONNECTED to IW2BSR\r[FBB-7.00-ABFHMR$]\r", 0), 0u) << banner;
  EXPECT_NE(banner.find("IW2BSR BBS>"), std::string::npos) << banner;
  const std::string list = p.run("L\r", 100);
  EXPECT_NE(list.find("10231"), std::string::npos) << list;
  EXPECT_EQ(p.run("B\r", 100), "73 de IW2BSR, arrivederci!\r*** DISCONNECTED\r");
  EXPECT_NE(p.events.find("bbs closes the link"), std::string::npos);
}

TEST(AgwServer, ConnectEndings) {
  struct Case {
    const char* what;
    ConnectOutcome outcome;
    const char* call;
    const char* text;
  };
  const Case cases[] = {
      {"an unknown call", ConnectOutcome::Connected, "IW2XYZ", "*** retry count exceeded\r*** DISCONNECTED\r"},
      {"retries given up", ConnectOutcome::RetryExceeded, "IW2BSR", "*** retry count exceeded\r*** DISCONNECTED\r"},
      {"a BBS that answers DM", ConnectOutcome::Busy, "IW2BSR", "*** Busy from IW2BSR\r*** DISCONNECTED\r"},
      {"silence", ConnectOutcome::Silence, "IW2BSR", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimOptions o = quiet();
    o.connect = c.outcome;
    Pair p(o);
    EXPECT_EQ(p.run(std::string("C ") + c.call + "\r", 10000), c.text);
  }
}

// The BBS's TNC gone in the middle of a read: half a line, then nothing;
// the server's link polls it after T3 and gives up after N2 more polls at
// T1, with direwolf's RETRYOUT; sooner (T1 and the polls) once the station
// sends something.
TEST(AgwServer, ABbsTncGoneIsFoundByTheServersPollsAndReportedAsRetryout) {
  for (const bool stationSends : {false, true}) {
    SCOPED_TRACE(stationSends ? "the station sends" : "the station waits");
    SimOptions o = quiet();
    o.loseLinkAtRead = 1;
    o.lossMode = LossMode::TncGone;
    o.t1Ms = 1000;
    o.t3Ms = 20000;
    o.n2 = 3;
    Pair p(o);
    p.run("MON OFF\r\r");
    p.run("C IW2BSR  \r", 1000);
    const std::string cut = p.run("R 10231\r", 100);
    // The body of 10231 has five lines, so two go out whole; of the third, 27 characters long, the
    // first 13 follow.
    const std::string half = "mer 09:58\rAO-27  lun 18";
    ASSERT_GE(cut.size(), half.size());
    EXPECT_EQ(cut.substr(cut.size() - half.size()), half) << "the last line cut off";
    // Waiting: T3 (20 s) and three polls at T1; sending: T1 and the polls.
    std::string said = p.run(stationSends ? "?\r" : "", stationSends ? 4500 : 22500);
    // 22.5 s falls short of the 20 + 3 x 1 = 23 s the server needs to give up, so the station has
    // seen nothing yet; one more second takes it past that point. With something sent, 1 + 3 = 4 s
    // lie within the 4.5 s run.
    if (!stationSends) {
      EXPECT_EQ(said, "");
      said = p.run("", 1000);
    }
    // The report on a line of its own, after the line cut off.
    EXPECT_EQ(said, "\r*** retry count exceeded\r*** DISCONNECTED\r");
    EXPECT_NE(p.events.find("bbs tnc gone"), std::string::npos) << p.events;
    // A new connect finds nobody either.
    EXPECT_EQ(p.run("C IW2BSR  \r", 10000), "*** retry count exceeded\r*** DISCONNECTED\r");
  }
}

TEST(AgwServer, ThroughTheNode) {
  Pair p(quiet());
  EXPECT_EQ(p.run("C IR2UFV  \r", 1000), "*** CONNECTED to IR2UFV\r");
  // The station is connected by now, so this line travels as data to the node, and the answer
  // begins in the node's words instead of a *** CONNECTED notice.
  const std::string text = p.run("C IW2BSR  \r", 1000);
  EXPECT_EQ(text.rfind("MILANO:IR2UFV} Connected to IW2BSR\r", 0), 0u) << text;
  EXPECT_NE(text.find("IW2BSR BBS>"), std::string::npos) << text;
}

TEST(AgwServer, MonitorFramesInDirewolfsWordsWhileTheMonitorIsOn) {
  SimOptions o = quiet();
  o.monitorRate = 600;
  Pair p(o);
  const std::string text = p.run("", 20000);
  EXPECT_NE(text.find(": <"), std::string::npos) << text;
  EXPECT_NE(text.find('>'), std::string::npos);
  p.run("MON OFF\r", 0);
  EXPECT_EQ(p.run("", 20000), "");

  // The s suffix keeps the closing NUL in the expected string; a plain literal would end before it
  // in the comparison. <I34> splits into S3 and R4, and Len=12 is the length of "73 de IZ2DEF".
  EXPECT_EQ(direwolfMonitorFrame("IZ2DEF>IW2BSR,IR2UFV*: <I34>", "73 de IZ2DEF", "10:05:00").data,
            " 1:Fm IZ2DEF To IW2BSR Via IR2UFV* <I S3 R4 pid=0xF0 Len=12 P=0 >[10:05:00]\r73 de IZ2DEF\r\0"s);
  EXPECT_EQ(direwolfMonitorFrame("IW2ABC>IW2BSR: <rr5>", "", "10:05:00").data,
            " 1:Fm IW2ABC To IW2BSR <RR R5 P=1 >[10:05:00]\r\0"s);
  EXPECT_EQ(direwolfMonitorFrame("IW2ABC>IW2BSR: <UA>", "", "10:05:00").kind, 'S');
}

TEST(AgwServer, AFullServerNeverAnswersAndAnOversizedFrameDropsTheClient) {
  SimOptions o = quiet();
  o.agwIgnore = true;
  Pair full(o);
  EXPECT_EQ(full.tnc.registration(), kvt::AgwTnc::Registration::Waiting);

  Pair p(quiet());
  std::string big = kvt::encodeAgwFrame({0, 'D', 0xF0, "IW2ABC", "IW2BSR", std::string(3000, 'x'), 0});
  // Handed straight to the server, past the station's TNC, so that the oversized frame arrives
  // exactly as built.
  p.server->receive(big, p.now);
  EXPECT_NE(p.events.find("client dropped"), std::string::npos);
  EXPECT_EQ(p.run("MON OFF\r"), "MONITOR was ON\r") << "the station's TNC answers this itself";
  EXPECT_EQ(p.run("C IW2BSR\r", 5000), "") << "the server no longer answers";
}

}  // namespace
}  // namespace tncsim
