// The simulated KISS TNC driven as the station drives it: KISS bytes in and
// out. The calling side is one more of the simulator's own links, so these
// tests check the server's framing, routing and scenarios, not the station.
#include "tools/tncsim/kiss_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tncsim {
namespace {

// A text that does not parse is reported by a non-fatal EXPECT, so the test runs on with whatever
// the address then holds.
AxAddress addr(const char* text) {
  AxAddress a;
  EXPECT_TRUE(parseAxAddress(text, a)) << text;
  return a;
}

// The common ground of the tests: with a monitor rate of 0 the station hears no other traffic, so
// a test can check the first frame, or that there was none. Each test changes only the options it
// is about.
SimOptions quiet() {
  SimOptions o;
  o.kiss = true;
  o.monitorRate = 0;
  o.connectDelayMs = 100;
  o.receivedDir = (std::filesystem::temp_directory_path() / "tncsim-kiss-test").string();
  return o;
}

// A station and the server on a simulated clock: `now` moves only in runUntil, which jumps to the
// next deadline, so minutes of protocol time need no waiting. The server's event callback holds
// `this`, so an Air must stay where it was built.
struct Air {
  explicit Air(SimOptions o, const char* to = "IW2BSR", std::vector<AxAddress> via = {})
      : options(std::move(o)), caller(addr("IW2ABC"), addr(to), std::move(via), callerConfig()) {
    // The server keeps a reference to its options, so it gets the member and not the parameter,
    // which ends with the constructor.
    server = std::make_unique<KissServer>(options, builtInLibrary(), store, [this](std::string_view e) {
      log += std::string(e) + "\n";
    });
    server->setStationPresent(true, now);
  }
  // Four tries of 2000 ms make an unanswered call fail at 8000 ms, a time RefusalsAndSilence
  // checks exactly.
  static LinkConfig callerConfig() {
    LinkConfig c;
    c.n2 = 4;
    c.t1Ms = 2000;
    return c;
  }
  // Moves both sides along until `until` returns true or ms have passed.
  template <typename Pred>
  bool runUntil(Pred until, int64_t ms = 120000) {
    const int64_t end = now + ms;
    for (;;) {
      // One pass handles all that is due at `now`: the caller's frames reach the server before it
      // ticks, and its output goes back to the caller. What the caller sends in reply is taken on
      // the next pass.
      caller.tick(now);
      for (const AxFrame& f : caller.takeFrames()) server->receive(encodeKiss(0, 0, encodeAxFrame(f)), now);
      server->tick(now);
      for (KissFrame& k : decoder.feed(server->takeOutput(1 << 20, now))) {
        AxFrame f;
        EXPECT_TRUE(decodeAxFrame(k.data, f));
        heard.push_back(axFrameText(f));
        // Only frames of the caller's own link, matched by both addresses, go into it; the rest
        // are kept for the tests of monitored traffic.
        if (f.dest == caller.local() && f.src == caller.remote()) caller.receive(f, now);
        else others.push_back(f);
      }
      text += caller.takeData();
      for (LinkEvent e : caller.takeEvents()) events.push_back(e);
      // Tested before the clock moves, so on success `now` is the very time at which the condition
      // came true.
      if (until()) return true;
      // The earlier of the two deadlines is next, and a negative one means that side waits for
      // nothing. If neither has one, nothing more can happen and the wait fails at once; a
      // deadline already past does not turn the clock back.
      int64_t next = -1;
      for (int64_t d : {caller.nextDeadline(), server->nextDeadline()})
        if (d >= 0 && (next < 0 || d < next)) next = d;
      if (next < 0 || next > end) return false;
      now = std::max(now, next);
    }
  }
  // Searches everything received so far, so waiting for a second copy of the same text needs
  // `text` cleared first or the copies counted.
  bool waitFor(const std::string& s, int64_t ms = 120000) {
    return runUntil([&] { return text.find(s) != std::string::npos; }, ms);
  }
  // Events are never dropped, so this stays true once the event has been seen.
  bool has(LinkEvent e) const { return std::find(events.begin(), events.end(), e) != events.end(); }

  // Declared before the server, as is the store, because members are destroyed in reverse order
  // and the server refers to its options until its end.
  SimOptions options;
  ReceivedStore store{(std::filesystem::temp_directory_path() / "tncsim-kiss-test").string()};
  std::unique_ptr<KissServer> server;
  SimLink caller;
  KissDecoder decoder;
  int64_t now = 0;
  std::string text, log;
  std::vector<std::string> heard;
  std::vector<AxFrame> others;
  std::vector<LinkEvent> events;
};

TEST(KissServer, AWholeCallToTheBbs) {
  Air air(quiet());
  air.caller.connect(air.now);
  ASSERT_TRUE(air.waitFor("IW2BSR BBS>")) << air.log;
  EXPECT_EQ(air.heard.front(), "IW2BSR>IW2ABC: <UA R F>");
  air.caller.send("L\r");
  ASSERT_TRUE(air.waitFor("Riunione di sezione")) << air.log;  // a bulletin of the list
  air.caller.send("B\r");
  // The BBS says bye and sends DISC once its last line is acknowledged.
  ASSERT_TRUE(air.runUntil([&] { return air.has(LinkEvent::Disconnected); })) << air.log;
  EXPECT_NE(air.text.find("73 de IW2BSR, arrivederci!\r"), std::string::npos);
  // The wait above ends in the pass that brings the DISC, before the caller's UA is carried over,
  // so the server needs further passes to end its session.
  ASSERT_TRUE(air.runUntil([&] { return !air.server->bbsInSession(); })) << air.log;
  EXPECT_NE(air.log.find("rx IW2ABC>IW2BSR: <UA R F>"), std::string::npos);
}

TEST(KissServer, RefusalsAndSilence) {
  {
    SimOptions o = quiet();
    o.connect = ConnectOutcome::Busy;
    Air air(o);
    air.caller.connect(air.now);
    ASSERT_TRUE(air.runUntil([&] { return air.has(LinkEvent::Refused); }));
    EXPECT_EQ(air.heard, std::vector<std::string>{"IW2BSR>IW2ABC: <DM R F>"});
  }
  // Two causes of the same silence: the BBS set never to answer, and a call that no simulated
  // station has.
  for (const char* to : {"IW2BSR", "IK9ZZZ"}) {
    SimOptions o = quiet();
    if (std::string(to) == "IW2BSR") o.connect = ConnectOutcome::RetryExceeded;
    Air air(o, to);
    air.caller.connect(air.now);
    ASSERT_TRUE(air.runUntil([&] { return air.has(LinkEvent::ConnectTimedOut); })) << to;
    EXPECT_TRUE(air.heard.empty()) << to;
    EXPECT_EQ(air.now, 4 * 2000) << to;  // four SABMs, two seconds apart, then T1 once more
  }
}

TEST(KissServer, ACallOverALossyChannelCompletes) {
  SimOptions o = quiet();
  o.frameLoss = 0.25;
  // A fixed seed makes the same frames go missing in each run, so the checks on the log below are
  // repeatable.
  o.seed = 3;
  o.t1Ms = 1500;
  Air air(o);
  // Four tries are too few here. A poll and its answer both get through with a chance of 0.75 *
  // 0.75, about 0.56, so four failures in a row come about once in 27 exchanges; twenty in a row
  // are next to impossible.
  air.caller = SimLink(addr("IW2ABC"), addr("IW2BSR"), {}, [] {
    LinkConfig c;
    c.n2 = 20;
    c.t1Ms = 1500;
    return c;
  }());
  air.caller.connect(air.now);
  ASSERT_TRUE(air.waitFor("IW2BSR BBS>")) << air.log;
  // Counts the prompts in all the text so far, which is not cleared in this test; stepping on by
  // one finds the next match instead of the same one.
  auto prompts = [&] {
    size_t n = 0;
    for (size_t at = 0; (at = air.text.find("IW2BSR BBS>", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  // Starts at 2 because the greeting brought the first prompt. One list and 28 reads of the same
  // message give enough frames for losses both ways and for each kind of recovery checked below.
  for (size_t i = 2; i <= 30; ++i) {
    air.caller.send(i == 2 ? "L\r" : "R 10231\r");
    ASSERT_TRUE(air.runUntil([&] { return prompts() == i; })) << air.log;
  }
  EXPECT_NE(air.text.find("uplink 435.795 FM"), std::string::npos);
  EXPECT_NE(air.log.find("lost up"), std::string::npos);
  EXPECT_NE(air.log.find("lost down"), std::string::npos);
  // Recovery ran: a REJ for a gap in the BBS's frames, polls after T1.
  EXPECT_NE(air.log.find("<REJ"), std::string::npos) << air.log;
  EXPECT_NE(air.log.find("tx IW2BSR>IW2ABC: <RR"), std::string::npos);
  EXPECT_NE(air.log.find(" C P>"), std::string::npos);
  EXPECT_TRUE(air.caller.connected());
}

TEST(KissServer, ThroughTheNodeAsDigipeaterAndAsANode) {
  {
    Air air(quiet(), "IW2BSR", {addr("IR2UFV")});
    air.caller.connect(air.now);
    ASSERT_TRUE(air.waitFor("IW2BSR BBS>")) << air.log;
    // The answer returns by the same digipeater, and the star shows that it has repeated the
    // frame.
    EXPECT_EQ(air.heard.front(), "IW2BSR>IW2ABC,IR2UFV*: <UA R F>");
  }
  {
    Air air(quiet(), "IW2BSR", {addr("IK2XXX")});  // nobody repeats it
    air.caller.connect(air.now);
    ASSERT_TRUE(air.runUntil([&] { return air.has(LinkEvent::ConnectTimedOut); }));
    EXPECT_TRUE(air.heard.empty());
  }
  {
    Air air(quiet(), "IR2UFV");
    air.caller.connect(air.now);
    ASSERT_TRUE(air.runUntil([&] { return air.has(LinkEvent::Connected); }));
    air.caller.send("C IW2BSR\r");
    ASSERT_TRUE(air.waitFor("MILANO:IR2UFV} Connected to IW2BSR\r")) << air.log;
    // The BBS's text arrives on the caller's link to the node; the caller never opens one to the
    // BBS itself.
    ASSERT_TRUE(air.waitFor("IW2BSR BBS>")) << air.log;
  }
}

TEST(KissServer, AStationBackAfterARestartStartsAfresh) {
  Air air(quiet());
  air.caller.connect(air.now);
  ASSERT_TRUE(air.waitFor("IW2BSR BBS>"));
  // The station's side is gone and comes back: its new SABM resets the
  // link, and the BBS greets it again.
  air.server->setStationPresent(false, air.now);
  air.server->setStationPresent(true, air.now);
  air.caller = SimLink(addr("IW2ABC"), addr("IW2BSR"), {}, Air::callerConfig());
  // Without this the prompt of the first call would satisfy the wait below at once.
  air.text.clear();
  air.caller.connect(air.now);
  ASSERT_TRUE(air.waitFor("IW2BSR BBS>")) << air.log;
}

TEST(KissServer, OtherStationsTrafficComesAsFramesNeverAboutUs) {
  SimOptions o = quiet();
  o.monitorRate = 600;
  Air air(o);
  air.caller.connect(air.now);  // the station's call becomes known
  ASSERT_TRUE(air.runUntil([&] { return air.others.size() >= 40; }, 600000));
  for (const AxFrame& f : air.others) {
    for (const char* us : {"IW2ABC", "IW2BSR", "IR2UFV"}) {
      // Only source and destination are compared, so a frame that merely passed through the node
      // as a digipeater is allowed.
      EXPECT_FALSE(f.src == addr(us) || f.dest == addr(us)) << axFrameText(f);
    }
  }
  bool sawI = false, sawUi = false;
  for (const AxFrame& f : air.others) {
    sawI |= f.type == AxType::I && !f.info.empty();
    sawUi |= f.type == AxType::UI;
  }
  EXPECT_TRUE(sawI && sawUi);
}

TEST(KissServer, FramesTakeTheirAirTimeAtTheGivenRate) {
  SimOptions o = quiet();
  o.baud = 1200;
  Air air(o);
  air.caller.connect(air.now);
  // SABM up, then UA down: 15 bytes plus flags and FCS, 127 ms each way.
  ASSERT_TRUE(air.runUntil([&] { return air.has(LinkEvent::Connected); }));
  // With two flags and two FCS bytes the frame is 19 bytes or 152 bits, which take 126.7 ms at
  // 1200 bit/s, rounded up to 127. The exact sum also shows that the UA starts without delay.
  EXPECT_EQ(air.now, 2 * 127);
  // The banner's I frame follows the UA on the air.
  ASSERT_TRUE(air.waitFor("IW2BSR BBS>"));
  EXPECT_GT(air.now, 2 * 127 + 500);
  // A long answer takes over 3 s on the air, more than T1: the BBS's T1
  // counts from the end of it, so it does not poll while its frames go out.
  air.text.clear();
  const int64_t asked = air.now;
  air.caller.send("R 10231\r");
  ASSERT_TRUE(air.waitFor("IW2BSR BBS>"));
  EXPECT_GT(air.now - asked, 3000);
  // The number is the next frame the BBS expects: 0 until the caller's command has arrived and 1
  // after it, so these two lines cover a poll at either time.
  EXPECT_EQ(air.log.find("tx IW2BSR>IW2ABC: <RR0 C P>"), std::string::npos) << air.log;
  EXPECT_EQ(air.log.find("tx IW2BSR>IW2ABC: <RR1 C P>"), std::string::npos) << air.log;
}

TEST(KissServer, MonitorLinesBecomeFrames) {
  AxFrame f;
  ASSERT_TRUE(monitorAxFrame({"IZ2DEF>IW2BSR,IR2UFV*: <I34>", "73"}, f));
  // The monitor header carries no command or poll marks, so the conversion adds them: C here, and
  // C P for the supervisory frame and the SABM below.
  EXPECT_EQ(axFrameText(f), "IZ2DEF>IW2BSR,IR2UFV*: <I34 C>");
  // Text lines lose their line end in the monitor form, and the frame gets it back as a carriage
  // return.
  EXPECT_EQ(f.info, "73\r");
  ASSERT_TRUE(monitorAxFrame({"IK2XYZ-1>ID: <rr5>"}, f));
  EXPECT_EQ(axFrameText(f), "IK2XYZ-1>ID: <RR5 C P>");
  ASSERT_TRUE(monitorAxFrame({"I2KFX>IR2UFV: <C>"}, f));
  EXPECT_EQ(axFrameText(f), "I2KFX>IR2UFV: <SABM C P>");
  EXPECT_FALSE(monitorAxFrame({"garbage"}, f));
}

TEST(KissServer, KissCommandsAndBadFramesAreIgnored) {
  Air air(quiet());
  air.server->receive(encodeKiss(0, 1, std::string(1, '\x28')), air.now);
  // Five bytes cannot hold even the two 7-byte addresses that begin an AX.25 frame.
  air.server->receive(encodeKiss(0, 0, "short"), air.now);
  EXPECT_FALSE(air.server->hasOutput());
  EXPECT_NE(air.log.find("kiss command 1 port 0 value 40"), std::string::npos);
  EXPECT_NE(air.log.find("bad frame of 5 bytes"), std::string::npos);
}

TEST(KissServerOptions, ParsesTheKissOptionsAndKeepsLossModes) {
  SimOptions o;
  std::string message;
  bool help = false;
  ASSERT_TRUE(parseOptions({"--kiss", "8001", "--loss", "0.25", "--baud", "1200", "--t1", "500", "--t2", "0",
                            "--t3", "9000", "--n2", "3", "--window", "7", "--paclen", "128"},
                           o, message, help))
      << message;
  EXPECT_TRUE(o.kiss);
  EXPECT_EQ(o.tcpPort, 8001);
  EXPECT_DOUBLE_EQ(o.frameLoss, 0.25);
  // The option takes either a number or a mode word: a number sets the frame loss and leaves the
  // mode at Silent, a word such as "close" sets the mode and leaves the frame loss at 0.
  EXPECT_EQ(o.lossMode, LossMode::Silent);
  EXPECT_EQ(o.baud, 1200);
  EXPECT_EQ(o.t1Ms, 500);
  EXPECT_EQ(o.t2Ms, 0);
  EXPECT_EQ(o.t3Ms, 9000);
  EXPECT_EQ(o.n2, 3);
  EXPECT_EQ(o.window, 7);
  EXPECT_EQ(o.paclen, 128);
  SimOptions p;
  ASSERT_TRUE(parseOptions({"--kiss-pty", "--loss", "close"}, p, message, help));
  EXPECT_TRUE(p.kiss);
  // A negative port is what makes the program open a pseudo-terminal instead of a TCP socket.
  EXPECT_EQ(p.tcpPort, -1);
  EXPECT_EQ(p.lossMode, LossMode::Close);
  EXPECT_DOUBLE_EQ(p.frameLoss, 0);
  SimOptions m;
  ASSERT_TRUE(parseOptions({"--loss", "mid-line"}, m, message, help));
  EXPECT_EQ(m.lossMode, LossMode::MidLine);
  // Values just outside the ranges: a loss is a probability, so at most 1, and sequence numbers
  // modulo 8 allow at most 7 frames outstanding.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--loss", "1.5"}, {"--loss", "x"}, {"--window", "8"}, {"--paclen", "0"}, {"--t1", "0"}, {"--n2", "0"}}) {
    SimOptions q;
    EXPECT_FALSE(parseOptions(bad, q, message, help)) << bad[0] << " " << bad[1];
  }
}

}  // namespace
}  // namespace tncsim
