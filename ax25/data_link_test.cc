#include "ax25/data_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace kvt {
namespace {

Ax25Address addr(const char* text) {
  Ax25Address a;
  EXPECT_TRUE(parseAddress(text, a)) << text;
  return a;
}

// A frame in short: kind, N(S)N(R) or N(R), c/r for command/response, P or F
// when the bit is set: "I01c", "RR3r", "RR0cP", "SABMcP", "UArF".
std::string brief(const Ax25Frame& f) {
  std::string s;
  switch (f.kind) {
    case FrameKind::I: s = "I" + std::to_string(f.ns) + std::to_string(f.nr); break;
    case FrameKind::RR: s = "RR" + std::to_string(f.nr); break;
    case FrameKind::RNR: s = "RNR" + std::to_string(f.nr); break;
    case FrameKind::REJ: s = "REJ" + std::to_string(f.nr); break;
    case FrameKind::SABM: s = "SABM"; break;
    case FrameKind::DISC: s = "DISC"; break;
    case FrameKind::DM: s = "DM"; break;
    case FrameKind::UA: s = "UA"; break;
    default: s = "?"; break;
  }
  s += f.command ? "c" : "r";
  if (f.pf) s += f.command ? "P" : "F";
  return s;
}

std::string brief(const std::vector<Ax25Frame>& frames) {
  std::string s;
  for (const Ax25Frame& f : frames) s += (s.empty() ? "" : " ") + brief(f);
  return s;
}

std::string brief(const std::vector<LinkEvent>& events) {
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
  return "";
}

// A frame from `from` to IW2ABC (the station).
Ax25Frame frameFrom(const char* from, FrameKind kind, bool command, bool pf, uint8_t ns = 0, uint8_t nr = 0,
                    std::string info = {}) {
  Ax25Frame f;
  f.dest = addr("IW2ABC");
  f.src = addr(from);
  f.kind = kind;
  f.command = command;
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
  explicit Harness(LinkParams p = {}) : params(p), link(addr("IW2ABC"), p) {}

  void connect() {
    link.connect(addr("IW2BBS"), {}, now);
    link.received(peer(FrameKind::UA, false, true), now);
    link.takeFrames();
    link.takeEvents();
  }
  void feed(const Ax25Frame& f) { link.received(f, now); }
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
      at(link.nextDeadline());
    } else if (state == "Received") {  // connected, one I frame taken, not yet acknowledged
      connect();
      feed(iFrame(0, 0));
    } else if (state == "AwaitingRelease") {
      connect();
      link.disconnect(now);
    } else {
      ADD_FAILURE() << state;
    }
    link.takeFrames();
    link.takeEvents();
  }
};

TEST(DataLink, Transitions) {
  using K = FrameKind;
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
      {"Disconnected", "UI P", [](Harness& t) { t.feed(peer(K::UI, true, true)); }, "DMrF", "Disconnected", ""},
      {"Disconnected", "UI", [](Harness& t) { t.feed(peer(K::UI, true, false)); }, "", "Disconnected", ""},
      {"Disconnected", "frame for another station",
       [](Harness& t) {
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
         t.feed(iFrame(1, 0));
         t.feed(iFrame(2, 0));
       },
       "REJ0r", "Connected", ""},
      {"Connected", "I response: discarded", [](Harness& t) { t.feed(peer(K::I, false, false, 0, 0, "x")); },
       "", "Connected", ""},
      {"Connected", "I with another PID: taken, not given",
       [](Harness& t) {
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
      {"Outstanding", "REJ: sent again", [](Harness& t) { t.feed(peer(K::REJ, false, false, 0, 0)); }, "I00c",
       "Connected", ""},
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

}  // namespace
}  // namespace kvt
