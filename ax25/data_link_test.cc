/*
 * Drives one end of an AX.25 data link by hand and checks what comes out: frames, events, state
 * and deadlines. The harness holds the clock; a test feeds a frame or makes a request, then drains
 * frames and events as short strings and compares them. Draining matters, since output stays
 * queued in the link until taken and would otherwise show up in the next comparison. A table
 * covers single transitions from prepared states, and separate tests cover timers, windowing,
 * recovery, busy conditions and round-trip estimates. The last test joins two links through a
 * simulated half-duplex channel that loses frames.
 */
#include "ax25/data_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace kvt {
namespace {

Ax25Address addr(const char* text) {
  // A parse failure is recorded with the offending text but does not stop the test, so the address
  // returned may then be only partly filled.
  Ax25Address a;
  EXPECT_TRUE(parseAddress(text, a)) << text;
  return a;
}

// A frame in short: kind, N(S)N(R) or N(R), c/r for command/response, P or F
// when the bit is set: "I01c", "RR3r", "RR0cP", "SABMcP", "UArF".
std::string brief(const Ax25Frame& f) {
  std::string s;
  switch (f.kind) {
    // Both numbers are modulo 8 and take one digit each, so "I40c" reads without a separator as
    // N(S) 4, N(R) 0.
    case FrameKind::I: s = "I" + std::to_string(f.ns) + std::to_string(f.nr); break;
    case FrameKind::RR: s = "RR" + std::to_string(f.nr); break;
    case FrameKind::RNR: s = "RNR" + std::to_string(f.nr); break;
    case FrameKind::REJ: s = "REJ" + std::to_string(f.nr); break;
    case FrameKind::SABM: s = "SABM"; break;
    case FrameKind::DISC: s = "DISC"; break;
    case FrameKind::DM: s = "DM"; break;
    case FrameKind::UA: s = "UA"; break;
    // Kinds with no name here, such as SABME, FRMR or UI, all become "?". An expected string can
    // only tell the kinds listed above apart.
    default: s = "?"; break;
  }
  s += f.command ? "c" : "r";
  // The same bit is called poll in a command and final in a response, so the letter follows
  // f.command: RR with the bit set gives "RR0cP" or "RR0rF".
  if (f.pf) s += f.command ? "P" : "F";
  return s;
}

std::string brief(const std::vector<Ax25Frame>& frames) {
  std::string s;
  // A space goes in only between frames, so no output gives an empty string, which is what the
  // tests compare with when the link must stay silent.
  for (const Ax25Frame& f : frames) s += (s.empty() ? "" : " ") + brief(f);
  return s;
}

std::string brief(const std::vector<LinkEvent>& events) {
  // Indexed by the numeric value of LinkEvent::Kind, so the order must match the enum's
  // declaration. A kind inserted in the middle of the enum shifts the names, and one added at its
  // end needs an entry here.
  static const char* const names[] = {"Connected", "Disconnected", "Busy", "RetryExceeded", "Data", "Reset"};
  std::string s;
  for (const LinkEvent& e : events) {
    s += (s.empty() ? "" : " ") + std::string(names[static_cast<int>(e.kind)]);
    if (e.kind == LinkEvent::Kind::Data) s += ":" + e.data;
  }
  return s;
}

const char* stateName(DataLink::State s) {
  switch (s) {
    case DataLink::State::Disconnected: return "Disconnected";
    case DataLink::State::AwaitingConnection: return "AwaitingConnection";
    case DataLink::State::AwaitingRelease: return "AwaitingRelease";
    case DataLink::State::Connected: return "Connected";
    case DataLink::State::TimerRecovery: return "TimerRecovery";
  }
  // Reached only for a value outside the enum. With no default case above, a compiler can warn
  // when a state is added and not named.
  return "";
}

// A frame from `from` to IW2ABC (the station).
Ax25Frame frameFrom(const char* from, FrameKind kind, bool command, bool pf, uint8_t ns = 0, uint8_t nr = 0,
                    std::string info = {}) {
  // The PID keeps the frame's own default, which the link delivers as data; a test that needs
  // another PID sets it on the returned frame.
  Ax25Frame f;
  f.dest = addr("IW2ABC");
  f.src = addr(from);
  f.kind = kind;
  f.command = command;
  // Kept in step with f.command, because a decoded frame carries both and they must agree.
  f.commandBits = command ? CommandBits::Command : CommandBits::Response;
  f.pf = pf;
  f.ns = ns;
  f.nr = nr;
  f.info = std::move(info);
  return f;
}

Ax25Frame peer(FrameKind kind, bool command, bool pf, uint8_t ns = 0, uint8_t nr = 0, std::string info = {}) {
  return frameFrom("IW2BBS", kind, command, pf, ns, nr, std::move(info));
}
Ax25Frame iFrame(uint8_t ns, uint8_t nr, std::string info = "x", bool p = false) {
  return peer(FrameKind::I, true, p, ns, nr, std::move(info));
}

// The station's link and the time, driven by hand.
struct Harness {
  // Both the stored copy and the link start from the same p; changing params afterwards has no
  // effect on the link.
  explicit Harness(LinkParams p = {}) : params(p), link(addr("IW2ABC"), p) {}

  // Brings the link up at the current time with no delay: the UA with F answers the SABM at once.
  // The SABM and the Connected event are then dropped, so a test sees only what follows the
  // connection.
  void connect() {
    link.connect(addr("IW2BBS"), {}, now);
    link.received(peer(FrameKind::UA, false, true), now);
    link.takeFrames();
    link.takeEvents();
  }
  // Does not run the timers. A test that assigns now and then feeds a frame skips any deadline
  // passed in between; only at() makes the link act on those.
  void feed(const Ax25Frame& f) { link.received(f, now); }
  // Moves the clock and ticks once at that time. Passing link.nextDeadline() fires exactly the
  // earliest timer, whichever one it is.
  void at(double t) {
    now = t;
    link.tick(now);
  }
  std::string frames() { return brief(link.takeFrames()); }
  std::string events() { return brief(link.takeEvents()); }

  LinkParams params;
  DataLink link;
  double now = 0;
};

// ---- The transitions, one table --------------------------------------------

struct Transition {
  const char* state;  // how the link is set up first
  const char* what;
  std::function<void(Harness&)> stimulus;
  const char* frames;
  const char* after;
  const char* events;
};

struct TableHarness : Harness {
  // Reaches each state through real calls and frames rather than by setting fields, so sequence
  // numbers and timers are those of a live link. The names are those of the table: "Outstanding"
  // and "Received" are both the Connected state with some history.
  void setUp(std::string_view state) {
    if (state == "Disconnected") return;
    if (state == "AwaitingConnection") {
      link.connect(addr("IW2BBS"), {}, now);
    } else if (state == "Connected") {
      connect();
    } else if (state == "Outstanding") {  // connected, I00 out
      connect();
      link.send("x", now);
    } else if (state == "TimerRecovery") {  // I00 out and unanswered
      connect();
      link.send("x", now);
      // With I00 unanswered, the earliest deadline is T1. Its expiry sends the poll that enters
      // TimerRecovery, and that poll is drained below.
      at(link.nextDeadline());
    } else if (state == "Received") {  // connected, one I frame taken, not yet acknowledged
      connect();
      feed(iFrame(0, 0));
    } else if (state == "AwaitingRelease") {
      connect();
      link.disconnect(now);
    } else {
      // Catches a misspelt state name in a row, which would otherwise run its stimulus on a
      // disconnected link.
      ADD_FAILURE() << state;
    }
    // Clears what the preparation itself produced, so a row's expected frames and events list only
    // the answer to its stimulus.
    link.takeFrames();
    link.takeEvents();
  }
};

TEST(DataLink, Transitions) {
  using K = FrameKind;
  // Each row gives the starting state, a label, the stimulus, then the expected frames, final
  // state and events. An empty string is a real expectation: nothing may be sent or reported.
  const Transition table[] = {
      // Disconnected: a call, and frames of no connection (DM, F = P).
      {"Disconnected", "connect", [](Harness& t) { t.link.connect(addr("IW2BBS"), {}, 0); }, "SABMcP",
       "AwaitingConnection", ""},
      {"Disconnected", "disconnect", [](Harness& t) { t.link.disconnect(0); }, "", "Disconnected",
       "Disconnected"},
      {"Disconnected", "SABM P", [](Harness& t) { t.feed(peer(K::SABM, true, true)); }, "DMrF", "Disconnected",
       ""},
      {"Disconnected", "DISC P", [](Harness& t) { t.feed(peer(K::DISC, true, true)); }, "DMrF", "Disconnected",
       ""},
      {"Disconnected", "I P", [](Harness& t) { t.feed(iFrame(0, 0, "x", true)); }, "DMrF", "Disconnected", ""},
      {"Disconnected", "RR command", [](Harness& t) { t.feed(peer(K::RR, true, false)); }, "DMr",
       "Disconnected", ""},
      {"Disconnected", "RR response", [](Harness& t) { t.feed(peer(K::RR, false, true)); }, "", "Disconnected",
       ""},
      {"Disconnected", "UA", [](Harness& t) { t.feed(peer(K::UA, false, true)); }, "", "Disconnected", ""},
      {"Disconnected", "UI P: no part of a connection", [](Harness& t) { t.feed(peer(K::UI, true, true)); }, "",
       "Disconnected", ""},
      {"Disconnected", "UI", [](Harness& t) { t.feed(peer(K::UI, true, false)); }, "", "Disconnected", ""},
      {"Disconnected", "frame for another station",
       [](Harness& t) {
         // Everything but the destination is a valid SABM, so the missing DM can only come from
         // the address check.
         Ax25Frame f = peer(K::SABM, true, true);
         f.dest = addr("IW2XYZ");
         t.feed(f);
       },
       "", "Disconnected", ""},
      // Awaiting connection.
      {"AwaitingConnection", "UA F", [](Harness& t) { t.feed(peer(K::UA, false, true)); }, "", "Connected",
       "Connected"},
      {"AwaitingConnection", "UA without F", [](Harness& t) { t.feed(peer(K::UA, false, false)); }, "",
       "AwaitingConnection", ""},
      {"AwaitingConnection", "DM F: refused", [](Harness& t) { t.feed(peer(K::DM, false, true)); }, "",
       "Disconnected", "Busy"},
      {"AwaitingConnection", "DM without F", [](Harness& t) { t.feed(peer(K::DM, false, false)); }, "",
       "AwaitingConnection", ""},
      {"AwaitingConnection", "SABM crossing ours", [](Harness& t) { t.feed(peer(K::SABM, true, true)); },
       "UArF", "AwaitingConnection", ""},
      {"AwaitingConnection", "DISC", [](Harness& t) { t.feed(peer(K::DISC, true, true)); }, "DMrF",
       "AwaitingConnection", ""},
      {"AwaitingConnection", "I frame waits", [](Harness& t) { t.feed(iFrame(0, 0)); }, "", "AwaitingConnection",
       ""},
      {"AwaitingConnection", "SABM of another station",
       [](Harness& t) { t.feed(frameFrom("IK2OTH", K::SABM, true, true)); }, "DMrF", "AwaitingConnection", ""},
      // Connected.
      {"Connected", "DISC P", [](Harness& t) { t.feed(peer(K::DISC, true, true)); }, "UArF", "Disconnected",
       "Disconnected"},
      {"Connected", "DM", [](Harness& t) { t.feed(peer(K::DM, false, false)); }, "", "Disconnected",
       "Disconnected"},
      {"Connected", "SABM: reset", [](Harness& t) { t.feed(peer(K::SABM, true, true)); }, "UArF", "Connected",
       "Reset"},
      {"Connected", "SABME: refused", [](Harness& t) { t.feed(peer(K::SABME, true, true)); }, "DMrF",
       "Connected", ""},
      {"Connected", "FRMR: reset", [](Harness& t) { t.feed(peer(K::FRMR, false, false)); }, "SABMcP",
       "AwaitingConnection", "Reset"},
      {"Connected", "unexpected UA: reset", [](Harness& t) { t.feed(peer(K::UA, false, true)); }, "SABMcP",
       "AwaitingConnection", "Reset"},
      {"Connected", "RR poll", [](Harness& t) { t.feed(peer(K::RR, true, true)); }, "RR0rF", "Connected", ""},
      {"Connected", "UI P: ignored", [](Harness& t) { t.feed(peer(K::UI, true, true, 0, 0, "beacon")); }, "",
       "Connected", ""},
      {"Connected", "RNR: peer busy", [](Harness& t) { t.feed(peer(K::RNR, false, false)); }, "", "Connected",
       ""},
      {"Connected", "I P: answered at once", [](Harness& t) { t.feed(iFrame(0, 0, "hi", true)); }, "RR1rF",
       "Connected", "Data:hi"},
      {"Connected", "I: acknowledged later (T2)", [](Harness& t) { t.feed(iFrame(0, 0, "hi")); }, "",
       "Connected", "Data:hi"},
      {"Connected", "I out of sequence: REJ", [](Harness& t) { t.feed(iFrame(1, 0)); }, "REJ0r", "Connected",
       ""},
      {"Connected", "I out of sequence twice: one REJ",
       [](Harness& t) {
         // The first gap sets the reject condition, and the second frame out of sequence finds it
         // already set. A REJ for each would make the peer send the same frames again several
         // times.
         t.feed(iFrame(1, 0));
         t.feed(iFrame(2, 0));
       },
       "REJ0r", "Connected", ""},
      {"Connected", "I response: discarded", [](Harness& t) { t.feed(peer(K::I, false, false, 0, 0, "x")); },
       "", "Connected", ""},
      {"Connected", "I with another PID: taken, not given",
       [](Harness& t) {
         // The P bit forces an answer, and its N(R) of 1 shows that the frame was counted although
         // no Data event came out. Refusing to count it would leave the peer resending it forever.
         Ax25Frame f = iFrame(0, 0, "net", true);
         f.pid = 0xCF;
         t.feed(f);
       },
       "RR1rF", "Connected", ""},
      {"Connected", "N(R) outside the window: reset", [](Harness& t) { t.feed(peer(K::RR, false, false, 0, 3)); },
       "SABMcP", "AwaitingConnection", "Reset"},
      {"Connected", "unknown control: ignored", [](Harness& t) { t.feed(peer(K::Unknown, true, true)); }, "",
       "Connected", ""},
      {"Connected", "SABM of another station", [](Harness& t) { t.feed(frameFrom("IK2OTH", K::SABM, true, true)); },
       "DMrF", "Connected", ""},
      {"Connected", "disconnect", [](Harness& t) { t.link.disconnect(t.now); }, "DISCcP", "AwaitingRelease", ""},
      {"Connected", "send", [](Harness& t) { t.link.send("abc", t.now); }, "I00c", "Connected", ""},
      {"Connected", "own busy", [](Harness& t) { t.link.setOwnBusy(true, t.now); }, "RNR0r", "Connected", ""},
      {"Received", "own data carries the acknowledgement", [](Harness& t) { t.link.send("y", t.now); }, "I01c",
       "Connected", ""},
      {"Received", "T2", [](Harness& t) { t.at(t.link.nextDeadline()); }, "RR1r", "Connected", ""},
      {"Outstanding", "RR acknowledges", [](Harness& t) { t.feed(peer(K::RR, false, false, 0, 1)); }, "",
       "Connected", ""},
      {"Outstanding", "REJ: sent again",
       [](Harness& t) {
         // The REJ must come after our frame has left the air. One heard earlier cannot be about
         // this frame and is ignored, as the next row shows with the clock left unmoved.
         t.now = t.link.channelFreeAt() + 0.5;
         t.feed(peer(K::REJ, false, false, 0, 0));
       },
       "I00c", "Connected", ""},
      {"Outstanding", "REJ sent before the frame could arrive: ignored",
       [](Harness& t) { t.feed(peer(K::REJ, false, false, 0, 0)); }, "", "Connected", ""},
      {"Outstanding", "I acknowledging it", [](Harness& t) { t.feed(iFrame(0, 1)); }, "", "Connected",
       "Data:x"},
      {"Outstanding", "T1: poll", [](Harness& t) { t.at(t.link.nextDeadline()); }, "RR0cP", "TimerRecovery", ""},
      // Timer recovery.
      {"TimerRecovery", "RR F, nothing taken: sent again", [](Harness& t) { t.feed(peer(K::RR, false, true, 0, 0)); },
       "I00c", "Connected", ""},
      {"TimerRecovery", "RR F, all taken", [](Harness& t) { t.feed(peer(K::RR, false, true, 0, 1)); }, "",
       "Connected", ""},
      {"TimerRecovery", "RR without F: stays", [](Harness& t) { t.feed(peer(K::RR, false, false, 0, 1)); }, "",
       "TimerRecovery", ""},
      {"TimerRecovery", "RNR F: peer busy", [](Harness& t) { t.feed(peer(K::RNR, false, true, 0, 0)); }, "",
       "Connected", ""},
      {"TimerRecovery", "REJ F", [](Harness& t) { t.feed(peer(K::REJ, false, true, 0, 0)); }, "I00c",
       "Connected", ""},
      {"TimerRecovery", "T1 again: poll again", [](Harness& t) { t.at(t.link.nextDeadline()); }, "RR0cP",
       "TimerRecovery", ""},
      {"TimerRecovery", "DISC", [](Harness& t) { t.feed(peer(K::DISC, true, true)); }, "UArF", "Disconnected",
       "Disconnected"},
      {"TimerRecovery", "N(R) outside the window", [](Harness& t) { t.feed(peer(K::RR, false, true, 0, 2)); },
       "SABMcP", "AwaitingConnection", "Reset"},
      // Awaiting release.
      {"AwaitingRelease", "UA F", [](Harness& t) { t.feed(peer(K::UA, false, true)); }, "", "Disconnected",
       "Disconnected"},
      {"AwaitingRelease", "DM F", [](Harness& t) { t.feed(peer(K::DM, false, true)); }, "", "Disconnected",
       "Disconnected"},
      {"AwaitingRelease", "DISC crossing ours", [](Harness& t) { t.feed(peer(K::DISC, true, true)); }, "UArF",
       "AwaitingRelease", ""},
      {"AwaitingRelease", "SABM", [](Harness& t) { t.feed(peer(K::SABM, true, true)); }, "DMrF",
       "AwaitingRelease", ""},
      {"AwaitingRelease", "I P", [](Harness& t) { t.feed(iFrame(0, 0, "x", true)); }, "DMrF", "AwaitingRelease",
       ""},
      {"AwaitingRelease", "T1: DISC again", [](Harness& t) { t.at(t.link.nextDeadline()); }, "DISCcP",
       "AwaitingRelease", ""},
  };
  // Every row gets a new link, so rows do not affect one another and can be added in any order.
  // The checks are EXPECTs, so one failing row does not hide the others.
  for (const Transition& row : table) {
    TableHarness t;
    t.setUp(row.state);
    row.stimulus(t);
    const std::string label = std::string(row.state) + ", " + row.what;
    EXPECT_EQ(t.frames(), row.frames) << label;
    EXPECT_STREQ(stateName(t.link.state()), row.after) << label;
    EXPECT_EQ(t.events(), row.events) << label;
  }
}

// ---- Timers ----------------------------------------------------------------

TEST(DataLink, UnansweredSabmsEndInRetryExceeded) {
  LinkParams p;
  // Three retries keep the sequence short; the total is four SABMs, because the first one is not a
  // retry.
  p.n2 = 3;
  Harness h(p);
  h.link.connect(addr("IW2BBS"), {}, 0);
  std::string sent = h.frames();
  // The first T1 counts from the end of the SABM on the air: key-up, then
  // its 15 bytes (with bit stuffing, flags and FCS) at 1200 bd.
  EXPECT_NEAR(h.link.nextDeadline(), 0.3 + (15 * 33 / 32.0 + 4) * 8 / 1200 + 3, 1e-9);
  double last = 0;
  // The bound of ten turns ends the test even if the link never gives up.
  for (int i = 0; i < 10 && h.events().empty(); ++i) {
    const double due = h.link.nextDeadline();
    // Each deadline must lie beyond the one just served; an equal one would mean that the tick
    // left its timer due and the caller would spin.
    ASSERT_GT(due, last);
    last = due;
    h.at(due);
    const std::string f = h.frames();
    if (!f.empty()) sent += " " + f;
    if (h.link.state() == DataLink::State::Disconnected) break;
  }
  EXPECT_EQ(sent, "SABMcP SABMcP SABMcP SABMcP");  // the first and N2 retries
  EXPECT_EQ(h.link.state(), DataLink::State::Disconnected);
  // A link that gave up must leave no timer running, or the caller would keep waking for a
  // connection that is gone.
  EXPECT_EQ(h.link.nextDeadline(), std::numeric_limits<double>::infinity());
}

TEST(DataLink, RetryExceededAfterN2UnansweredPolls) {
  LinkParams p;
  p.n2 = 3;
  Harness h(p);
  h.connect();
  h.link.send("data", h.now);
  std::string sent = h.frames();
  std::string events;
  for (int i = 0; i < 10 && h.link.state() != DataLink::State::Disconnected; ++i) {
    h.at(h.link.nextDeadline());
    sent += " " + h.frames();
    events += h.events();
  }
  EXPECT_EQ(sent, "I00c RR0cP RR0cP RR0cP DMr");
  EXPECT_EQ(events, "RetryExceeded");
  // The unacknowledged "data" is dropped with the connection and does not wait for the next one.
  EXPECT_EQ(h.link.queuedBytes(), 0u);
}

TEST(DataLink, T2AcknowledgesABurstOnce) {
  Harness h;
  h.connect();
  h.now = 10;
  h.feed(iFrame(0, 0, "a"));
  // 1.8 s after the first frame, less than T2, so nothing is due and the tick must send nothing.
  h.at(11.8);  // the next frame of the burst, before T2
  EXPECT_EQ(h.frames(), "");
  h.feed(iFrame(1, 0, "b"));
  EXPECT_EQ(h.events(), "Data:a Data:b");
  // The second frame starts T2 afresh, so the deadline counts from 11.8 and not from 10. That is
  // how one RR covers the whole burst.
  EXPECT_DOUBLE_EQ(h.link.nextDeadline(), 11.8 + h.link.t2Value());
  h.at(11.8 + h.link.t2Value() - 0.01);
  EXPECT_EQ(h.frames(), "");
  h.at(11.8 + h.link.t2Value());
  EXPECT_EQ(h.frames(), "RR2r");
  // A full window (k frames) is acknowledged at once: the peer can send no more.
  for (uint8_t n = 2; n < 6; ++n) h.feed(iFrame(n, 0));
  EXPECT_EQ(h.frames(), "RR6r");
}

TEST(DataLink, DefaultT2CoversAFullFrameOfTheBurst) {
  for (int baud : {1200, 9600}) {
    LinkParams p;
    p.baud = baud;
    Harness h(p);
    // The 16 added bytes are two addresses of 7, the control byte and the PID. A T2 shorter than
    // such a frame would expire while the next one of a burst is still arriving, and the RR would
    // collide with it.
    EXPECT_GT(h.link.t2Value(), h.link.airtime(256 + 16)) << baud;
    // The upper limit keeps the acknowledgement from being put off for the length of two more
    // frames, which would eat into the peer's T1.
    EXPECT_LT(h.link.t2Value(), 2 * h.link.airtime(256 + 16) + p.txDelay) << baud;
  }
  LinkParams p;
  p.t2 = 0.5;
  // Any T2 other than 0 is taken as given, without regard to the baud rate.
  EXPECT_DOUBLE_EQ(Harness(p).link.t2Value(), 0.5);
}

TEST(DataLink, T3PollsTheIdleLink) {
  Harness h;
  h.connect();
  // Nothing has been sent or received since the connection at time 0, so T3 is the only timer
  // running.
  EXPECT_DOUBLE_EQ(h.link.nextDeadline(), 180);
  h.at(179);
  EXPECT_EQ(h.frames(), "");
  h.at(180);
  EXPECT_EQ(h.frames(), "RR0cP");
  EXPECT_EQ(h.link.state(), DataLink::State::TimerRecovery);
  h.now = 181;
  h.feed(peer(FrameKind::RR, false, true, 0, 0));
  EXPECT_EQ(h.link.state(), DataLink::State::Connected);
  // The answer to the poll starts T3 again from the time it was heard, 181, and not from the time
  // of the poll.
  EXPECT_DOUBLE_EQ(h.link.nextDeadline(), 181 + 180);
  EXPECT_EQ(h.frames(), "");
}

// While a call expects the peer to talk, a peer quiet past a few round
// trips is polled, whatever T3: a dead far end ends in RetryExceeded after
// N2 polls, long before T3 would have sent the first.
TEST(DataLink, AQuietPeerIsPolledAfterAFewRoundTripsWhenAnAnswerIsExpected) {
  LinkParams p;
  // Rules T3 out, so every poll below must come from the quiet timer.
  p.t3 = std::numeric_limits<double>::infinity();
  p.quietT1s = 3;
  p.n2 = 3;
  Harness h(p);
  h.connect();
  const double t1 = h.link.t1Value();
  // The P bit draws the acknowledgement at once. Without it T2 would be the next deadline and hide
  // the quiet one.
  h.feed(iFrame(0, 0, "line\r", true));
  EXPECT_EQ(h.frames(), "RR1rF");
  EXPECT_EQ(h.events(), "Data:line\r");
  EXPECT_NEAR(h.link.nextDeadline(), 3 * t1, 1e-9);  // from the I frame, at 0
  std::string sent;
  std::string events;
  for (int i = 0; i < 10 && h.link.state() != DataLink::State::Disconnected; ++i) {
    h.at(h.link.nextDeadline());
    sent += (sent.empty() ? "" : " ") + h.frames();
    events += h.events();
  }
  EXPECT_EQ(sent, "RR1cP RR1cP RR1cP DMr");  // the first and N2 - 1 more, as for T1
  EXPECT_EQ(events, "RetryExceeded");
  // The bound is the quiet wait plus three T1 periods, each with a second allowed for the poll's
  // own time on the air. With T1 at 3 s that is 9 + 12 = 21 s.
  EXPECT_LT(h.now, 3 * t1 + 3 * (t1 + 1));
}

// A poll answered is a live peer that has nothing to say yet: the next
// waits twice as long (up to a minute); data from it starts afresh.
TEST(DataLink, QuietPollsBackOffWhileAnsweredAndStartAfreshWithData) {
  LinkParams p;
  p.quietT1s = 3;
  Harness h(p);
  h.connect();
  // T1 follows the round trips the polls measure: the waits are in T1s.
  for (int i = 0; i < 6; ++i) {
    // Read before the poll, because its answer changes T1 and the wait now running was set with
    // the old value.
    const double t1 = h.link.t1Value();
    // Doubles with each answered poll and stops at the cap. If T1 stayed at 3 s the waits would be
    // 9, 18, 36 and then 60 s. The inner max keeps the cap from cutting the first wait short when
    // three T1s alone exceed a minute.
    const double expected = std::min(3 * t1 * (1 << i), std::max(3 * t1, kMaxQuietPoll));
    const double from = h.now;
    h.at(h.link.nextDeadline());
    ASSERT_EQ(h.frames(), "RR0cP");
    EXPECT_NEAR(h.now - from, expected, 1e-9) << i;
    // The answer comes well within T1, so each round ends with the link Connected again and no
    // retry counted.
    h.now += 0.5;
    h.feed(peer(FrameKind::RR, false, true, 0, 0));
  }
  EXPECT_NEAR(h.link.nextDeadline() - h.now, kMaxQuietPoll, 1e-9);
  const double t1 = h.link.t1Value();
  h.feed(iFrame(0, 0, "data", true));
  EXPECT_EQ(h.frames(), "RR1rF");
  // Back to three T1 periods from the full minute seen just above: data, unlike a bare poll
  // answer, resets the doubling.
  EXPECT_NEAR(h.link.nextDeadline() - h.now, 3 * t1, 1e-9);
  // Off, only T3 polls.
  Harness plain;
  plain.connect();
  EXPECT_DOUBLE_EQ(plain.link.nextDeadline(), 180);
}

TEST(DataLink, TimerRecoveryResendsWhatThePollAnswerLacks) {
  LinkParams p;
  // One byte per frame makes every byte a full frame, so nothing is held back for packing and
  // three frames are outstanding at once.
  p.paclen = 1;
  Harness h(p);
  h.connect();
  h.link.send("abc", h.now);
  EXPECT_EQ(h.frames(), "I00c I10c I20c");
  h.at(h.link.nextDeadline());
  EXPECT_EQ(h.frames(), "RR0cP");
  // The peer took the first frame only.
  h.feed(peer(FrameKind::RR, false, true, 0, 1));
  EXPECT_EQ(h.frames(), "I10c I20c");
  EXPECT_EQ(h.link.state(), DataLink::State::Connected);
  // The successful poll clears the retry count; otherwise separate losses over a long connection
  // would add up to N2.
  EXPECT_EQ(h.link.retries(), 0);
  h.feed(peer(FrameKind::RR, false, false, 0, 3));
  EXPECT_EQ(h.link.queuedBytes(), 0u);
  EXPECT_EQ(h.link.va(), 3);
}

// ---- Window, packing, REJ, RNR ---------------------------------------------

TEST(DataLink, WindowKAndFullFrames) {
  LinkParams p;
  p.k = 2;
  p.paclen = 4;
  Harness h(p);
  h.connect();
  h.link.send("ab", h.now);  // a lone short write goes at once
  h.link.send("cdefghijklmn", h.now);
  auto out = h.link.takeFrames();
  ASSERT_EQ(out.size(), 2u);  // the window is full
  EXPECT_EQ(out[0].info, "ab");
  EXPECT_EQ(out[1].info, "cdef");
  // Counts the 6 bytes in the two outstanding frames as well as the 8 still waiting: data leaves
  // the count when acknowledged, not when sent.
  EXPECT_EQ(h.link.queuedBytes(), 14u);
  // One acknowledged frame opens one place in the window, so exactly one more goes out, filled to
  // paclen from the waiting data.
  h.feed(peer(FrameKind::RR, false, false, 0, 1));
  out = h.link.takeFrames();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].info, "ghij");
  EXPECT_EQ(out[0].ns, 2);
  h.feed(peer(FrameKind::RR, false, false, 0, 3));
  out = h.link.takeFrames();
  ASSERT_EQ(out.size(), 1u);  // "mn" follows: what was held goes when acknowledged
  EXPECT_EQ(out[0].info, "klmn");
  // The clock has not moved, so the link still reckons its earlier frames to be on the air and
  // holds the two bytes.
  h.link.send("op", h.now);  // short, and a frame is outstanding: waits
  EXPECT_EQ(h.frames(), "");
  h.feed(peer(FrameKind::RR, false, false, 0, 4));
  out = h.link.takeFrames();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].info, "op");
  // The mask makes the difference modulo 8, so it stays right when V(S) wraps: V(S) 1 and V(A) 7
  // give 2.
  EXPECT_LE((h.link.vs() - h.link.va()) & 7, p.k);
}

TEST(DataLink, LinesWrittenFasterThanTheChannelShareAFrame) {
  Harness h;
  h.connect();
  h.now = 10;
  h.link.send("line one\r", h.now);  // alone: at once
  h.link.send("line two\r", h.now);  // our frame is still on the air: held
  h.link.send("line three\r", h.now);
  EXPECT_EQ(h.frames(), "I00c");
  // Just before the frame ends the rest goes, to join that transmission.
  EXPECT_NEAR(h.link.nextDeadline(), h.link.channelFreeAt() - 0.2, 1e-9);
  h.at(h.link.nextDeadline());
  auto out = h.link.takeFrames();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].info, "line two\rline three\r");
  // A long write: full frames at once, the rest while the channel is busy.
  h.now = 100;
  // Acknowledges both earlier frames, so the long write starts with nothing outstanding. The next
  // N(S) is 2.
  h.feed(peer(FrameKind::RR, false, false, 0, 2));
  h.link.send(std::string(300, 'y'), h.now);
  out = h.link.takeFrames();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].info.size(), 256u);
  // The 44 bytes left from 300 are short of a frame, so they wait for the same deadline just
  // before the end of the first frame.
  h.at(h.link.nextDeadline());
  out = h.link.takeFrames();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].info.size(), 44u);
  // The channel free again: a short write goes at once even with frames
  // outstanding.
  h.now = h.link.channelFreeAt() + 1;
  h.link.send("z", h.now);
  EXPECT_EQ(h.frames(), "I40c");
}

TEST(DataLink, RejRecoversALostFrame) {
  // Receiving: frame 1 lost, 2 and 3 out of sequence; one REJ, then 1-3 again.
  Harness rx;
  rx.connect();
  rx.feed(iFrame(0, 0, "A"));
  rx.feed(iFrame(2, 0, "C"));
  rx.feed(iFrame(3, 0, "D"));
  EXPECT_EQ(rx.frames(), "REJ1r");
  // Frames 2 and 3 were thrown away when they came out of sequence, so the peer must send them
  // again; the events below show each letter delivered once and in order.
  for (uint8_t n = 1; n < 4; ++n) rx.feed(iFrame(n, 0, std::string(1, static_cast<char>('A' + n))));
  EXPECT_EQ(rx.events(), "Data:A Data:B Data:C Data:D");
  // REJ1 already acknowledged frame 0, so only three frames have been taken since the last N(R).
  // That is below k = 4, and the RR waits for T2.
  rx.at(rx.link.nextDeadline());
  EXPECT_EQ(rx.frames(), "RR4r");

  // Sending: the peer's REJ brings back everything from its N(R).
  LinkParams p;
  p.paclen = 1;
  Harness tx(p);
  tx.connect();
  tx.link.send("ABCD", tx.now);
  EXPECT_EQ(tx.frames(), "I00c I10c I20c I30c");
  // Past the end of the last frame plus some turnaround, so the REJ counts as an answer to this
  // burst and is not ignored as stale.
  tx.now = tx.link.channelFreeAt() + 0.5;
  // N(R) 1 also acknowledges "A", so only B, C and D go again, under their old sequence numbers.
  tx.feed(peer(FrameKind::REJ, false, false, 0, 1));
  const auto again = tx.link.takeFrames();
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[0].info, "B");
  EXPECT_EQ(again[0].ns, 1);
  EXPECT_EQ(again[2].ns, 3);
  tx.feed(peer(FrameKind::RR, false, false, 0, 4));
  EXPECT_EQ(tx.link.queuedBytes(), 0u);
}

TEST(DataLink, PeerBusyStopsIFramesUntilRr) {
  Harness h;
  h.connect();
  h.feed(peer(FrameKind::RNR, false, false, 0, 0));
  EXPECT_TRUE(h.link.peerBusy());
  // The window is open and the channel is free, so the peer's busy condition alone holds this
  // data.
  h.link.send("wait", h.now);
  EXPECT_EQ(h.frames(), "");
  EXPECT_EQ(h.link.queuedBytes(), 4u);
  h.feed(peer(FrameKind::RR, false, false, 0, 0));
  EXPECT_EQ(h.frames(), "I00c");
}

// A busy peer answers a poll with RNR F=1 while nothing is outstanding and
// data waits: the link polls again at T1, whatever T3 (CHECK=0 makes it
// infinite), until the peer takes the data.
TEST(DataLink, BusyPeerWithDataWaitingIsPolledAtT1) {
  // Run with T3 off and with its usual value, as the poll of a busy peer must not depend on it.
  for (const double t3 : {std::numeric_limits<double>::infinity(), 180.0}) {
    LinkParams p;
    p.t3 = t3;
    Harness h(p);
    h.connect();
    h.feed(peer(FrameKind::RNR, false, false, 0, 0));
    h.at(h.link.nextDeadline());
    EXPECT_EQ(h.frames(), "RR0cP") << t3;
    h.now += 0.5;
    h.feed(peer(FrameKind::RNR, false, true, 0, 0));  // still busy
    h.link.send("waits", h.now);
    EXPECT_EQ(h.frames(), "") << t3;
    const double due = h.link.nextDeadline();
    // Two T1 periods leave room for the airtime counted ahead of T1, yet stay far below a T3 of
    // 180 s.
    EXPECT_LE(due, h.now + 2 * h.link.t1Value()) << t3;
    h.at(due);
    EXPECT_EQ(h.frames(), "RR0cP") << t3;
    h.now += 0.5;
    h.feed(peer(FrameKind::RR, false, true, 0, 0));  // room again
    EXPECT_EQ(h.frames(), "I00c") << t3;
  }
}

TEST(DataLink, OwnBusyRefusesIFramesAndAsksForThemAgain) {
  Harness h;
  h.connect();
  h.link.setOwnBusy(true, h.now);
  EXPECT_EQ(h.frames(), "RNR0r");
  h.feed(iFrame(0, 0, "lost"));
  // The frame is discarded like the one before, but its P bit must be answered, and the answer
  // repeats RNR with N(R) still 0.
  h.feed(iFrame(1, 0, "lost", true));
  EXPECT_EQ(h.frames(), "RNR0rF");
  EXPECT_EQ(h.events(), "");
  h.link.setOwnBusy(false, h.now);
  // Since frames were discarded while busy, the link asks for them from V(R) = 0 rather than only
  // saying it is ready. As a command with P it must be answered, so a lost REJ is noticed.
  EXPECT_EQ(h.frames(), "REJ0cP");
  h.feed(peer(FrameKind::RR, false, true, 0, 0));
  h.feed(iFrame(0, 0, "again"));
  EXPECT_EQ(h.events(), "Data:again");
}

// ---- Round trips and airtime ------------------------------------------------

TEST(DataLink, OwnBusyHoldsAcrossAReset) {
  Harness h;
  h.connect();
  h.link.setOwnBusy(true, h.now);
  h.frames();
  h.feed(peer(FrameKind::SABM, true, true));  // the peer resets the link
  // The UA has to come first, as it completes the reset; the RNR then repeats the busy condition,
  // which the peer forgot when it reset.
  EXPECT_EQ(h.frames(), "UArF RNR0r");
  EXPECT_EQ(h.events(), "Reset");
  h.feed(iFrame(0, 0, "still busy"));
  EXPECT_EQ(h.events(), "");
  EXPECT_TRUE(h.link.ownBusy());
}

TEST(DataLink, SrtFollowsMeasuredRoundTripsButNotRetransmissions) {
  Harness h;
  h.connect();
  const double srt0 = h.link.srt();
  h.now = 100;
  h.link.send("x", h.now);
  h.frames();
  // Round trips are measured from the estimated end of the transmission, not from the call to
  // send(), so frame length does not inflate them.
  const double onAir = h.link.channelFreeAt();
  h.now = onAir + 1.0;  // answered one second after it went out
  h.feed(peer(FrameKind::RR, false, false, 0, 1));
  // One eighth of each new measurement goes into the average. From an SRT of 1.5 s, a round trip
  // of 1 s gives 1.4375 s and a T1 of 2.875 s.
  const double srt1 = srt0 * 7 / 8 + 1.0 / 8;
  EXPECT_DOUBLE_EQ(h.link.srt(), srt1);
  EXPECT_DOUBLE_EQ(h.link.t1Value(), 2 * srt1);

  // Lost once, sent again after the poll: its round trip is not taken.
  h.now = 200;
  h.link.send("y", h.now);
  h.at(h.link.nextDeadline());
  EXPECT_EQ(h.frames(), "I10c RR0cP");
  h.feed(peer(FrameKind::RR, false, true, 0, 1));
  EXPECT_EQ(h.frames(), "I10c");
  h.now += 0.5;
  // This acknowledgement could belong to either copy of frame 1. A measurement taken from it could
  // be far off, so SRT must stay exactly as it was.
  h.feed(peer(FrameKind::RR, false, false, 0, 2));
  EXPECT_DOUBLE_EQ(h.link.srt(), srt1);
}

TEST(DataLink, T1AllowsForTheAirtimeOfWhatIsQueuedAhead) {
  Harness h;
  h.connect();
  h.now = 10;
  // Exactly k full frames: the window fills in one call and nothing is left to be held back.
  h.link.send(std::string(4 * 256, 'z'), h.now);
  EXPECT_EQ(h.frames(), "I00c I10c I20c I30c");
  // Four frames of 272 bytes at 1200 bd, one key-up: about 7.9 s on the air.
  const double onAir = 10 + 0.3 + 4 * (272 * 33 / 32.0 + 4) * 8 / 1200;
  EXPECT_NEAR(h.link.channelFreeAt(), onAir, 1e-9);
  EXPECT_NEAR(h.link.nextDeadline(), onAir + h.link.t1Value(), 1e-9);
  EXPECT_GT(h.link.nextDeadline(), 10 + 7.5 + 1);
  h.at(onAir + h.link.t1Value() - 0.1);
  EXPECT_EQ(h.frames(), "");  // no poll while the last frame can still be unanswered
  h.feed(peer(FrameKind::RR, false, false, 0, 4));
  EXPECT_EQ(h.link.queuedBytes(), 0u);
  EXPECT_EQ(h.link.state(), DataLink::State::Connected);
}

TEST(DataLink, FramesGoBackAlongTheDigipeaterPath) {
  Harness h;
  h.link.connect(addr("IW2BBS"), {addr("IR2UFV"), addr("IR2XX-1")}, 0);
  const auto out = h.link.takeFrames();
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].digis.size(), 2u);
  EXPECT_EQ(addressText(out[0].digis[1]), "IR2XX-1");
  // T1 allows for each hop.
  EXPECT_DOUBLE_EQ(h.link.t1Value(), 3 * 5);
  // Heard before the last digipeater repeated it: not for the link yet.
  Ax25Frame ua = peer(FrameKind::UA, false, true);
  ua.digis = {addr("IR2XX-1"), addr("IR2UFV")};
  // bit7 on a digipeater's address marks that it has repeated the frame. With only the first one
  // marked, this is the copy on its way to the second, and acting on it would count the same UA
  // twice.
  ua.digis[0].bit7 = true;
  h.feed(ua);
  EXPECT_EQ(h.link.state(), DataLink::State::AwaitingConnection);
  ua.digis[1].bit7 = true;
  h.feed(ua);
  EXPECT_EQ(h.link.state(), DataLink::State::Connected);
  // A stranger's command through digipeaters is answered back along its path.
  Ax25Frame sabm = frameFrom("IK2OTH", FrameKind::SABM, true, true);
  sabm.digis = {addr("IR2AAA"), addr("IR2BBB")};
  for (Ax25Address& d : sabm.digis) d.bit7 = true;
  h.feed(sabm);
  const auto dm = h.link.takeFrames();
  ASSERT_EQ(dm.size(), 1u);
  EXPECT_EQ(brief(dm[0]), "DMrF");
  EXPECT_EQ(addressText(dm[0].dest), "IK2OTH");
  ASSERT_EQ(dm[0].digis.size(), 2u);
  // The path is reversed for the way back, so the digipeater nearest to this station comes first,
  // and its repeated mark is cleared. Left set, that mark would make the digipeater pass the frame
  // over.
  EXPECT_EQ(addressText(dm[0].digis[0]), "IR2BBB");
  EXPECT_FALSE(dm[0].digis[0].bit7);
}

// ---- Two links through a lossy channel ----------------------------------------

// A half-duplex channel at 1200 bd that loses whole frames with a seeded
// probability; each frame arrives when its transmission ends.
struct Channel {
  struct InFlight {
    double at;
    bool toB;
    Ax25Frame f;
  };
  // The fixed seed makes the same frames get lost in every run, so a failure can be repeated.
  std::mt19937 random{20261226};
  double loss = 0;
  double busyUntil = 0;
  std::vector<InFlight> flying;
  size_t lost = 0;

  void put(const std::vector<Ax25Frame>& frames, bool toB, double now) {
    for (const Ax25Frame& f : frames) {
      const std::string wire = encodeFrame(f);
      // Key-up is charged only when the channel is idle; frames queued behind others follow
      // directly. Handed over at 10 on an idle channel, two frames of 15 bytes end at 10.44 and
      // 10.58.
      const double start = busyUntil > now ? busyUntil : now + 0.3;
      busyUntil = start + static_cast<double>(wire.size() + 6) * 8 / 1200;
      // Decided after busyUntil has moved, so a lost frame still uses up its time on the air.
      if (std::uniform_real_distribution<double>(0, 1)(random) < loss) {
        ++lost;
        continue;
      }
      Ax25Frame heard;
      // What arrives is decoded from the encoded bytes, so the transfer also exercises the frame
      // encoder and decoder.
      ASSERT_TRUE(decodeFrame(wire, heard));
      flying.push_back({busyUntil, toB, std::move(heard)});
    }
  }
};

TEST(DataLink, TwoLinksTransferByteExactThroughALossyChannel) {
  LinkParams p;
  DataLink a(addr("IW2ABC"), p);
  DataLink b(addr("IW2BBS"), p);
  // Only b answers a SABM with UA; a makes the call.
  b.setAcceptIncoming(true);
  Channel ch;
  ch.loss = 0.10;
  std::mt19937 data(7);
  std::string toB, toA;
  for (int i = 0; i < 20000; ++i) toB.push_back(static_cast<char>(data()));
  for (int i = 0; i < 20000; ++i) toA.push_back(static_cast<char>(data()));
  std::string gotB, gotA;
  // The transfer starts only when both ends have reported Connected, since data given to a link
  // with no connection is ignored.
  bool aUp = false, bUp = false, sent = false;
  double now = 0;
  a.connect(addr("IW2BBS"), {}, now);
  // A simulation by events: each turn collects output, then jumps the clock to the next arrival or
  // timer. The step limit stops the test if the two links keep exchanging frames without progress.
  for (int step = 0; step < 200000; ++step) {
    ch.put(a.takeFrames(), true, now);
    ch.put(b.takeFrames(), false, now);
    for (const LinkEvent& e : a.takeEvents()) {
      ASSERT_NE(e.kind, LinkEvent::Kind::RetryExceeded);
      if (e.kind == LinkEvent::Kind::Connected) aUp = true;
      if (e.kind == LinkEvent::Kind::Data) gotA += e.data;
    }
    for (const LinkEvent& e : b.takeEvents()) {
      ASSERT_NE(e.kind, LinkEvent::Kind::RetryExceeded);
      if (e.kind == LinkEvent::Kind::Connected) bUp = true;
      if (e.kind == LinkEvent::Kind::Data) gotB += e.data;
    }
    if (aUp && bUp && !sent) {
      a.send(toB, now);
      b.send(toA, now);
      sent = true;
      continue;
    }
    // Waits for the acknowledgements as well as the data, because disconnect() discards whatever
    // is still queued.
    if (sent && gotA.size() == toA.size() && gotB.size() == toB.size() && a.queuedBytes() == 0 &&
        b.queuedBytes() == 0)
      break;
    double next = std::min(a.nextDeadline(), b.nextDeadline());
    auto first = std::min_element(ch.flying.begin(), ch.flying.end(),
                                  [](const auto& x, const auto& y) { return x.at < y.at; });
    // At equal times the arrival goes first, so an acknowledgement that lands exactly at T1
    // prevents the retry.
    if (first != ch.flying.end() && first->at <= next) {
      now = std::max(now, first->at);
      // Copied before the erase, which invalidates the iterator.
      const Channel::InFlight f = *first;
      ch.flying.erase(first);
      (f.toB ? b : a).received(f.f, now);
    } else {
      // With nothing in flight and no timer set, neither link could ever act again; this reports
      // the deadlock at once.
      ASSERT_LT(next, std::numeric_limits<double>::infinity());
      now = std::max(now, next);
      a.tick(now);
      b.tick(now);
    }
    ASSERT_LE((a.vs() - a.va()) & 7, p.k);
    ASSERT_LE((b.vs() - b.va()) & 7, p.k);
  }
  // Compared inside EXPECT_TRUE so that a failure prints the length received and not 20000 random
  // bytes.
  EXPECT_TRUE(gotB == toB) << gotB.size();
  EXPECT_TRUE(gotA == toA) << gotA.size();
  // Shows that the run really did lose frames, without which the byte-exact result would say
  // nothing about recovery.
  EXPECT_GT(ch.lost, 10u);
  // 40 KB at 150 bytes/s is 270 s at best (300 s here without loss); with a
  // tenth lost, both ways sharing the channel, no more than half as long again.
  EXPECT_LT(now, 450) << now;
  a.disconnect(now);
  for (int i = 0; i < 100 && !(a.idle() && b.state() == DataLink::State::Disconnected); ++i) {
    ch.put(a.takeFrames(), true, now);
    ch.put(b.takeFrames(), false, now);
    a.takeEvents();
    b.takeEvents();
    if (!ch.flying.empty()) {
      // The front is the earliest arrival: frames are appended with a busyUntil that only grows,
      // and erasing keeps their order.
      const auto f = ch.flying.front();
      ch.flying.erase(ch.flying.begin());
      now = std::max(now, f.at);
      (f.toB ? b : a).received(f.f, now);
    } else if (a.nextDeadline() < std::numeric_limits<double>::infinity()) {
      // Only a's timers are served here, since a must resend its DISC if that or the answer is
      // lost; b just has to respond.
      now = a.nextDeadline();
      a.tick(now);
    }
  }
  EXPECT_EQ(a.state(), DataLink::State::Disconnected);
}

}  // namespace
}  // namespace kvt
