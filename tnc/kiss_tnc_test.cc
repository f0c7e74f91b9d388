/*
 * Drives a KissTnc with typed station text and hand-built KISS frames, at times the tests choose,
 * and compares the frames, text, notes and link losses that come out. Output piles up until a take
 * call drains it, so an expectation covers what happened since the last drain, and something left
 * untaken turns up in the next check. Time moves only by the numbers passed in, which lets long
 * timeouts run at once.
 */
#include "tnc/kiss_tnc.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ax25/kiss.h"

namespace kvt {
namespace {

Ax25Address addr(const char* text) {
  Ax25Address a;
  EXPECT_TRUE(parseAddress(text, a)) << text;
  return a;
}

const char* kindName(FrameKind k) {
  switch (k) {
    case FrameKind::I: return "I";
    case FrameKind::RR: return "RR";
    case FrameKind::RNR: return "RNR";
    case FrameKind::REJ: return "REJ";
    case FrameKind::SABM: return "SABM";
    case FrameKind::DISC: return "DISC";
    case FrameKind::DM: return "DM";
    case FrameKind::UA: return "UA";
    case FrameKind::UI: return "UI";
    default: return "?";
  }
}

// The frames in KISS bytes, in short: kind src>dest, P/F, N(S) N(R), info.
std::vector<Ax25Frame> frames(const std::string& kiss, uint8_t port = 0) {
  KissDecoder d;
  d.feed(kiss);
  std::vector<Ax25Frame> out;
  KissFrame k;
  while (d.next(k)) {
    EXPECT_EQ(k.port, port);
    EXPECT_EQ(k.command, kKissData);
    Ax25Frame f;
    EXPECT_TRUE(decodeFrame(k.data, f));
    out.push_back(f);
  }
  return out;
}

std::string show(const std::string& kiss) {
  std::string out;
  for (const Ax25Frame& f : frames(kiss)) {
    if (!out.empty()) out += " | ";
    out += std::string(kindName(f.kind)) + " " + addressText(f.src) + ">" + addressText(f.dest);
    for (const Ax25Address& d : f.digis) out += "," + addressText(d);
    if (f.pf) out += " pf";
    if (f.kind == FrameKind::I) out += " " + std::to_string(f.ns) + std::to_string(f.nr);
    if (!f.info.empty()) out += " '" + f.info + "'";
  }
  return out;
}

// A frame from the peer to the station.
std::string fromPeer(FrameKind kind, bool command, bool pf, uint8_t ns = 0, uint8_t nr = 0, std::string info = {},
                     const char* peer = "IW2BBS", uint8_t port = 0) {
  Ax25Frame f;
  f.dest = addr("IW2ABC");
  f.src = addr(peer);
  f.kind = kind;
  f.command = command;
  f.pf = pf;
  f.ns = ns;
  f.nr = nr;
  f.info = std::move(info);
  return kissEncode(port, kKissData, encodeFrame(f));
}

class KissTncTest : public ::testing::Test {
 protected:
  // The monitor off, as the station has it for a call.
  KissTncTest() {
    tnc.start();
    tnc.write("MON OFF\r", now);
    EXPECT_EQ(tnc.takeText(), "MONITOR was ON\r");
  }
  // Connects to IW2BBS and takes what that wrote.
  void connect() {
    tnc.write("C IW2BBS\r", now);
    EXPECT_EQ(show(tnc.takeBytes()), "SABM IW2ABC>IW2BBS pf");
    tnc.kissBytes(fromPeer(FrameKind::UA, false, true), now);
    EXPECT_EQ(tnc.takeText(), "*** CONNECTED to IW2BBS\r");
    EXPECT_TRUE(tnc.connected());
  }
  // Runs the link's timers for seconds.
  void runFor(double seconds) {
    const double end = now + seconds;
    // Goes from deadline to deadline, so a timer set by one tick still fires within the span at
    // its own time. With no timer running the deadline is infinite and the loop ends; a deadline
    // already past is run at now, as time must not go back.
    while (tnc.nextDeadline() <= end) {
      now = std::max(now, tnc.nextDeadline());
      tnc.tick(now);
    }
    now = end;
    tnc.tick(now);
  }

  // Must stay ahead of tnc, whose initializer reads it: members are built in the order declared.
  LinkParams params;
  KissTnc tnc{addr("IW2ABC"), params, 0};
  double now = 100;
};

TEST_F(KissTncTest, AWholeCall) {
  // The doubled CRs make empty command lines, which are dropped without a reply, and neither CONO
  // nor CR is answered.
  tnc.write("CONO OFF\r\rCR ON\r\r", now);
  EXPECT_EQ(tnc.takeText(), "");
  tnc.write("MON OFF\r\r", now);
  EXPECT_EQ(tnc.takeText(), "MONITOR was OFF\r");
  connect();
  tnc.write("L\r", now);
  EXPECT_EQ(show(tnc.takeBytes()), "I IW2ABC>IW2BBS 00 'L\r'");
  tnc.kissBytes(fromPeer(FrameKind::I, true, false, 0, 1, "IW2BBS BBS>\r"), now);
  EXPECT_EQ(tnc.takeText(), "IW2BBS BBS>\r");
  // ETX back to command state, then D.
  tnc.write("\x03\rD\r\r", now);
  const std::string disc = show(tnc.takeBytes());
  EXPECT_NE(disc.find("DISC IW2ABC>IW2BBS pf"), std::string::npos) << disc;
  tnc.kissBytes(fromPeer(FrameKind::UA, false, true), now);
  EXPECT_EQ(tnc.takeText(), "*** DISCONNECTED\r");
  EXPECT_FALSE(tnc.connected());
  tnc.write("MON ON\r", now);
  EXPECT_EQ(tnc.takeText(), "MONITOR was OFF\r");
}

TEST_F(KissTncTest, EndsOfAConnection) {
  struct Case {
    const char* what;
    std::string peerSays;  // empty: never answers
    const char* text;
  };
  // Both ends come while the link is still being set up. A DM counts as a refusal and gives the
  // Busy line; running out of tries gives its own line instead.
  const Case cases[] = {
      {"refused", fromPeer(FrameKind::DM, false, true), "*** Busy from IW2BBS\r*** DISCONNECTED\r"},
      {"never answered", "", "*** retry count exceeded\r*** DISCONNECTED\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KissTnc t{addr("IW2ABC"), params, 0};
    t.write("C IW2BBS\r", now);
    EXPECT_EQ(show(t.takeBytes()), "SABM IW2ABC>IW2BBS pf");
    if (!c.peerSays.empty()) {
      t.kissBytes(c.peerSays, now);
    } else {
      double at = now;
      // Starts at one because the first SABM was already drained by the check above.
      int sabms = 1;
      // An infinite deadline means the link has given up; the bound of 100 keeps a link that does
      // not from hanging the test.
      for (int i = 0; i < 100 && !std::isinf(t.nextDeadline()); ++i) {
        at = t.nextDeadline();
        t.tick(at);
        for (const Ax25Frame& f : frames(t.takeBytes())) sabms += f.kind == FrameKind::SABM;
      }
      EXPECT_EQ(sabms, params.n2 + 1) << "the first and N2 retries";
    }
    EXPECT_EQ(t.takeText(), c.text);
    EXPECT_FALSE(t.connected());
  }
}

// An up link that stops answering in mid-line ends in "retry count
// exceeded" on a line of its own, which the call logs as how it ended.
TEST_F(KissTncTest, AnUpLinkThatStopsAnsweringSaysSoOnALineOfItsOwn) {
  connect();
  tnc.kissBytes(fromPeer(FrameKind::I, true, false, 0, 0, "half a li"), now);
  EXPECT_EQ(tnc.takeText(), "half a li");
  runFor(1000);
  // The first CR closes the unfinished line: the TNC remembers that its last text did not end one,
  // even though that text was already taken.
  EXPECT_EQ(tnc.takeText(), "\r*** retry count exceeded\r*** DISCONNECTED\r");
  EXPECT_TRUE(tnc.takeLinkLoss());
}

// More frames in one read than the decoder holds: those over its bound are
// lost before they are read, and the log is told how many.
TEST_F(KissTncTest, FramesLostBeforeTheyAreReadAreNoted) {
  std::string burst;
  // Port 5 is not the link's, so the frames that are read leave no trace and the only note can
  // come from those lost.
  for (int i = 0; i < 2000; ++i) burst += kissEncode(5, kKissData, "other port " + std::to_string(i));
  tnc.kissBytes(burst, now);
  const std::vector<std::string> notes = tnc.takeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].rfind("KISS: ", 0), 0u) << notes[0];
  EXPECT_NE(notes[0].find(" frame perse prima della lettura"), std::string::npos) << notes[0];
  tnc.kissBytes(kissEncode(5, kKissData, "one more"), now);
  EXPECT_TRUE(tnc.takeNotes().empty()) << "nothing more lost";
}

TEST_F(KissTncTest, TheBbsEndsTheLinkAndAnOutageEndsIt) {
  connect();
  tnc.kissBytes(fromPeer(FrameKind::DISC, true, true), now);
  EXPECT_EQ(show(tnc.takeBytes()), "UA IW2ABC>IW2BBS pf");
  EXPECT_EQ(tnc.takeText(), "*** DISCONNECTED\r");
  EXPECT_TRUE(tnc.takeLinkLoss()) << "the BBS ended an up link";
  // Asking clears the loss, so one ended link is reported once.
  EXPECT_FALSE(tnc.takeLinkLoss());
  connect();
  tnc.lost();
  EXPECT_EQ(tnc.takeText(), "*** DISCONNECTED\r");
  EXPECT_TRUE(tnc.takeLinkLoss());
  EXPECT_FALSE(tnc.connected());
  tnc.lost();
  EXPECT_EQ(tnc.takeText(), "") << "nothing more to lose";
}

// A reset under a call (the peer's SABM, or ours after an unexpected UA)
// throws away the frames outstanding at both ends: the call ends as a lost
// link, and the peer's frames after it add nothing to the text.
TEST_F(KissTncTest, AResetUnderACallEndsItAsALostLink) {
  struct Case {
    const char* what;
    std::string reset;
    const char* frames;
  };
  const Case cases[] = {
      {"the peer's SABM", fromPeer(FrameKind::SABM, true, true), "UA IW2ABC>IW2BBS pf | DISC IW2ABC>IW2BBS pf"},
      {"an unexpected UA", fromPeer(FrameKind::UA, false, false), "DISC IW2ABC>IW2BBS pf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KissTnc t{addr("IW2ABC"), params, 0};
    t.write("C IW2BBS\r", now);
    t.kissBytes(fromPeer(FrameKind::UA, false, true), now);
    EXPECT_EQ(t.takeText(), "*** CONNECTED to IW2BBS\r");
    t.takeBytes();
    t.write("R 104\r", now);
    t.takeBytes();
    t.kissBytes(fromPeer(FrameKind::I, true, false, 0, 1, "first half of the te"), now);
    EXPECT_EQ(t.takeText(), "first half of the te");
    t.kissBytes(c.reset, now);
    const std::string out = show(t.takeBytes());
    EXPECT_NE(out.find("DISC IW2ABC>IW2BBS pf"), std::string::npos) << out;
    // Only the SABM case fixes the whole reply. After the unexpected UA, the DISC is enough,
    // whatever else the link sends with it.
    if (std::string_view(c.frames).starts_with("UA")) {
      EXPECT_EQ(out, c.frames);
    }
    // N(S) 0 is what a link counting afresh would accept, so this checks that the closing call,
    // not the numbering, keeps the text out.
    t.kissBytes(fromPeer(FrameKind::I, true, false, 0, 0, "xt, after a hole\r"), now);
    EXPECT_EQ(t.takeText(), "\r*** DISCONNECTED\r");
    EXPECT_TRUE(t.takeLinkLoss());
    EXPECT_FALSE(t.connected());
    const std::vector<std::string> notes = t.takeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Collegamento azzerato da IW2BBS: chiamata chiusa");
  }
}

// Only the peer's frames belong to the connection: another station's SABM,
// UA or I frame during it is answered by the link as a stranger's (DM for
// a command, nothing for a response), reaches no text, and is noted once.
TEST_F(KissTncTest, AnotherStationsFramesDuringTheConnectionAreIgnored) {
  connect();
  const std::string bad = "IK9BAD";
  tnc.kissBytes(fromPeer(FrameKind::SABM, true, true, 0, 0, {}, bad.c_str()), now);
  EXPECT_EQ(show(tnc.takeBytes()), "DM IW2ABC>IK9BAD pf");
  tnc.kissBytes(fromPeer(FrameKind::UA, false, true, 0, 0, {}, bad.c_str()), now);
  tnc.kissBytes(fromPeer(FrameKind::I, true, false, 0, 0, "SP IW2ABC\r", bad.c_str()), now);
  EXPECT_EQ(show(tnc.takeBytes()), "DM IW2ABC>IK9BAD");
  EXPECT_EQ(tnc.takeText(), "");
  EXPECT_TRUE(tnc.connected());
  tnc.write("SP IK1XYZ\r", now);
  EXPECT_EQ(show(tnc.takeBytes()), "I IW2ABC>IW2BBS 00 'SP IK1XYZ\r'");
  const std::vector<std::string> notes = tnc.takeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "Ignorata stazione IK9BAD: la chiamata e' per IW2BBS");
}

TEST_F(KissTncTest, ViaANodeAndThroughDigipeaters) {
  tnc.write("C IR2UFV\r", now);
  EXPECT_EQ(show(tnc.takeBytes()), "SABM IW2ABC>IR2UFV pf");
  tnc.kissBytes(fromPeer(FrameKind::UA, false, true, 0, 0, {}, "IR2UFV"), now);
  EXPECT_EQ(tnc.takeText(), "*** CONNECTED to IR2UFV\r");
  tnc.write("C IW2BSR  \r", now);
  EXPECT_EQ(show(tnc.takeBytes()), "I IW2ABC>IR2UFV 00 'C IW2BSR  \r'") << "the onward connect is data";

  KissTnc t{addr("IW2ABC"), params, 0};
  // The call and digipeaters are put in capitals, VIA is skipped as a keyword, and the comma
  // splits words as a space does.
  t.write("c iw2bbs via ir2ufv,wide1-1\r", now);
  EXPECT_EQ(show(t.takeBytes()), "SABM IW2ABC>IW2BBS,IR2UFV,WIDE1-1 pf");
  KissTnc bad{addr("IW2ABC"), params, 0};
  // The slash makes the call unusable, so the link is marked down before the end is reported,
  // which is why no Busy line appears.
  bad.write("C IW2/BBS\r", now);
  EXPECT_EQ(bad.takeBytes(), "");
  EXPECT_EQ(bad.takeText(), "*** DISCONNECTED\r") << "no call: no connect, and the call ends";
}

TEST_F(KissTncTest, MonitorLinesFromItsKissPortWhileTheMonitorIsOn) {
  tnc.write("MON ON\r", now);
  tnc.takeText();
  Ax25Frame ui;
  ui.dest = addr("APRS");
  ui.src = addr("IW2GHI");
  ui.kind = FrameKind::UI;
  ui.info = "Test\r";
  const std::string heard = kissEncode(0, kKissData, encodeFrame(ui));
  tnc.kissBytes(heard, now);
  EXPECT_EQ(tnc.takeText(), "IW2GHI>APRS: <UI>\rTest\r");
  tnc.kissBytes(kissEncode(1, kKissData, encodeFrame(ui)), now);
  EXPECT_EQ(tnc.takeText(), "") << "another KISS port";
  tnc.kissBytes(kissEncode(0, kKissTxDelay, std::string(1, '\x1e')), now);
  EXPECT_EQ(tnc.takeText(), "") << "a KISS command";
  tnc.kissBytes(kissEncode(0, kKissData, "\x01\x02"), now);
  EXPECT_EQ(tnc.takeText(), "") << "no frame";
  tnc.write("MON OFF\r", now);
  tnc.takeText();
  tnc.kissBytes(heard, now);
  EXPECT_EQ(tnc.takeText(), "") << "monitor off";
  EXPECT_EQ(tnc.takeBytes(), "") << "the link answers nothing for frames not its own";
  // What the station sends and hears for its own call is on the monitor too.
  tnc.write("MON ON\r", now);
  tnc.takeText();
  tnc.write("C IW2BBS\r", now);
  tnc.kissBytes(fromPeer(FrameKind::DM, false, true), now);
  // A frame's monitor line comes before the lines its event causes, and the SABM is shown as a C.
  EXPECT_EQ(tnc.takeText(), "IW2ABC>IW2BBS: <C>\rIW2BBS>IW2ABC: <DM>\r*** Busy from IW2BBS\r*** DISCONNECTED\r");
}

TEST_F(KissTncTest, HeldDataGoesOutInFullFrames) {
  connect();
  const std::string line = std::string(60, 'u') + "\r";
  std::string all;
  for (int i = 0; i < 40; ++i) {
    // A digit replaces the first letter, so neighbouring lines swapped or lost show up in the
    // comparison; each stays 61 bytes, 2440 in all.
    const std::string l = std::to_string(i % 10) + line.substr(1);
    all += l;
    tnc.write(l, now);
  }
  EXPECT_GT(tnc.heldBytes(), 0u) << "more than a window waits in the front";
  // The peer takes every frame as it comes.
  std::string got;
  int iFrames = 0;
  uint8_t vr = 0;
  for (int round = 0; round < 200 && got.size() < all.size(); ++round) {
    std::string acks;
    for (const Ax25Frame& f : frames(tnc.takeBytes())) {
      if (f.kind != FrameKind::I) continue;
      ++iFrames;
      EXPECT_LE(f.info.size(), params.paclen);
      // Takes only the next number in order, as a receiver does, so a repeated frame counts in
      // iFrames but adds no text twice.
      if (f.ns == vr) {
        got += f.info;
        vr = static_cast<uint8_t>((vr + 1) % 8);
      }
    }
    tnc.kissBytes(fromPeer(FrameKind::RR, false, false, 0, vr), now);
    runFor(0.5);
  }
  EXPECT_EQ(got, all) << "in order, nothing lost or doubled";
  // 2440 bytes need at least ten frames of 256; the bound of 14 leaves room for a few short ones
  // sent before a backlog forms.
  EXPECT_LE(iFrames, 14) << "40 lines in frames of up to 256 bytes, not one a line";
}

}  // namespace
}  // namespace kvt
