/*
 * Checks the AX.25 frame codec and the link state machine at three levels: single frames against
 * fixed octets, one link fed by hand, and two links joined by a simulated channel. Time is a plain
 * number handed in, so nothing waits on a real clock. The by-hand tests share one fixture: a frame
 * or an expired timer goes in, and what the link sends comes back as short control texts. A helper
 * first brings the link to a known state and throws away what that produced. The random tests use
 * fixed seeds, so a failure can be repeated.
 */
#include "tools/tncsim/sim_ax25.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace tncsim {
namespace {

// The cast to unsigned char matters where char is signed: 0x9C would otherwise shift to a negative
// index. As it is, 0x9C gives indexes 9 and 12, so "9C".
std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// A text that does not parse marks the test as failed but still returns an address. An ASSERT
// cannot stand here, as it needs a function returning void.
AxAddress addr(const char* text) {
  AxAddress a;
  EXPECT_TRUE(parseAxAddress(text, a)) << text;
  return a;
}

TEST(SimAx25Frame, EncodesTheDocumentsExampleByteForByte) {
  // AX.25 2.2, figure 3.4: an I frame N7LEM -> NJ7P, P set, N(R) 1, N(S) 7.
  AxFrame f;
  // Each character is shifted left one bit and short calls are filled with spaces: N is 4E and
  // goes out as 9C, a space as 40. The seventh octet holds the C bit, two set bits, the SSID and
  // the end bit: E0 for the destination of a command, 61 for its source, the last address. The
  // closing F0 is the PID.
  f.dest = addr("NJ7P");
  f.src = addr("N7LEM");
  f.type = AxType::I;
  f.command = true;
  f.pf = true;
  f.nr = 1;
  f.ns = 7;
  // The figure shows 0x3E as the control octet; its own text (N(R) 1, P,
  // N(S) 7) gives 0x3E as well: 001 1 111 0.
  EXPECT_EQ(hex(encodeAxFrame(f)), "9C 94 6E A0 40 40 E0 9C 6E 98 8A 9A 40 61 3E F0");
}

TEST(SimAx25Frame, EncodesEachKindAndReadsItBack) {
  struct Case {
    AxType type;
    bool command, pf;
    uint8_t ns, nr;
    const char* control;  // hex of the control octet
    const char* text;
  };
  const Case cases[] = {
      {AxType::I, true, false, 3, 5, "A6", "I35 C"},
      {AxType::I, true, true, 0, 7, "F0", "I07 C P"},
      {AxType::RR, false, true, 0, 2, "51", "RR2 R F"},
      {AxType::RR, true, true, 0, 0, "11", "RR0 C P"},
      {AxType::RNR, false, false, 0, 4, "85", "RNR4 R"},
      {AxType::REJ, false, false, 0, 6, "C9", "REJ6 R"},
      {AxType::SABM, true, true, 0, 0, "3F", "SABM C P"},
      {AxType::DISC, true, true, 0, 0, "53", "DISC C P"},
      {AxType::UA, false, true, 0, 0, "73", "UA R F"},
      {AxType::DM, false, true, 0, 0, "1F", "DM R F"},
      {AxType::DM, false, false, 0, 0, "0F", "DM R"},
      {AxType::UI, true, false, 0, 0, "03", "UI C"},
      {AxType::FRMR, false, false, 0, 0, "87", "FRMR R"},
  };
  for (const Case& c : cases) {
    AxFrame f;
    f.dest = addr("IW2BSR");
    f.src = addr("IW2ABC-7");
    f.digis = {addr("IR2UFV"), addr("WIDE2-2")};
    // Marks the first digipeater as having repeated the frame, which gives E0 in its last octet
    // and the asterisk in the text. WIDE2-2 has not: 0 11 0010 1 is 65, SSID 2 with the end bit.
    f.digis[0].flag = true;
    f.type = c.type;
    f.command = c.command;
    f.pf = c.pf;
    f.ns = c.ns;
    f.nr = c.nr;
    if (c.type == AxType::I || c.type == AxType::UI) f.info = "ciao\r";
    const std::string bytes = encodeAxFrame(f);
    // Destination C, source C: 1 0 for a command, 0 1 for a response; the
    // repeated digipeater's H bit; the end bit on the last address only.
    EXPECT_EQ(static_cast<uint8_t>(bytes[6]), c.command ? 0xE0 : 0x60) << c.text;
    EXPECT_EQ(static_cast<uint8_t>(bytes[13]), c.command ? 0x6E : 0xEE) << c.text;
    EXPECT_EQ(static_cast<uint8_t>(bytes[20]), 0xE0) << c.text;
    EXPECT_EQ(static_cast<uint8_t>(bytes[27]), 0x65) << c.text;
    EXPECT_EQ(hex(bytes.substr(28, 1)), c.control) << c.text;
    AxFrame back;
    ASSERT_TRUE(decodeAxFrame(bytes, back)) << c.text;
    EXPECT_EQ(axControlText(back), c.text);
    EXPECT_EQ(axFrameText(back).substr(0, 34), "IW2ABC-7>IW2BSR,IR2UFV*,WIDE2-2: <") << c.text;
    EXPECT_EQ(back.info, f.info) << c.text;
  }
}

TEST(SimAx25Frame, RejectsWhatIsNoFrame) {
  AxFrame ok;
  ok.dest = addr("IW2BSR");
  ok.src = addr("IW2ABC");
  ok.type = AxType::RR;
  // 15 octets: two addresses of seven and the control octet. It is first shown to decode, so each
  // refusal of a changed copy comes from that one change.
  const std::string good = encodeAxFrame(ok);
  AxFrame f;
  ASSERT_TRUE(decodeAxFrame(good, f));
  EXPECT_FALSE(decodeAxFrame(good.substr(0, 14), f));  // no control
  EXPECT_FALSE(decodeAxFrame(good + "x", f));          // S frame with information
  std::string noEnd = good;
  noEnd[13] = static_cast<char>(noEnd[13] & 0xFE);  // address never ends
  EXPECT_FALSE(decodeAxFrame(noEnd, f));
  std::string badChar = good;
  badChar[0] = static_cast<char>('a' << 1);
  EXPECT_FALSE(decodeAxFrame(badChar, f));
  AxFrame i = ok;
  i.type = AxType::I;
  EXPECT_FALSE(decodeAxFrame(encodeAxFrame(i).substr(0, 15), f));  // I without PID
  AxAddress a;
  EXPECT_FALSE(parseAxAddress("IW2BSRX", a));
  EXPECT_FALSE(parseAxAddress("IW2BSR-16", a));
  EXPECT_TRUE(parseAxAddress("iw2bsr-15", a));
  EXPECT_EQ(axAddressText(a), "IW2BSR-15");
}

// One link fed frames by hand: the frames it sends as control texts.
struct Bench {
  Bench() : link(addr("IW2BSR"), addr("IW2ABC"), {}, config()) {}
  static LinkConfig config() {
    LinkConfig c;
    c.n1 = 10;
    c.k = 4;
    c.n2 = 3;
    return c;
  }
  AxFrame from(AxType type, bool command, bool pf, uint8_t ns = 0, uint8_t nr = 0, std::string info = "") {
    AxFrame f;
    f.dest = addr("IW2BSR");
    f.src = addr("IW2ABC");
    f.type = type;
    f.command = command;
    f.pf = pf;
    f.ns = ns;
    f.nr = nr;
    f.info = std::move(info);
    return f;
  }
  // Both calls get the same time, so the result holds what the link does at once. An
  // acknowledgement held back for T2 does not show up here.
  std::string give(const AxFrame& f) {
    link.receive(f, now);
    link.tick(now);
    return sent();
  }
  // Takes the frames out of the link, so each is seen once and a second call straight after gives
  // an empty string. Two frames read as "I00 C | I10 C".
  std::string sent() {
    std::string s;
    for (const AxFrame& f : link.takeFrames()) s += (s.empty() ? "" : " | ") + axControlText(f);
    return s;
  }
  // Jumps to the nearest deadline, whichever timer that is. A timer must be running, since a
  // negative deadline would become the new time. Frames it causes stay in the link until sent is
  // called.
  void expire() {
    now = link.nextDeadline();
    link.tick(now);
  }
  SimLink link;
  int64_t now = 1000;
};

enum class Start { Disconnected, Refusing, Connected, TwoOut, TimerRecovery, AwaitingConnection, AwaitingRelease };

// Ends by dropping the events and frames of the set-up, so a caller sees only what its own frame
// or timer brings about. The two disconnected starts have nothing to drop and return early.
void prepare(Bench& b, Start s) {
  switch (s) {
    case Start::Refusing:
      b.link.setAccepting(false);
      return;
    case Start::Disconnected:
      return;
    case Start::AwaitingConnection:
      b.link.connect(b.now);
      break;
    case Start::Connected:
    case Start::TwoOut:
    case Start::TimerRecovery:
    case Start::AwaitingRelease:
      b.give(b.from(AxType::SABM, true, true));
      if (s == Start::AwaitingRelease) b.link.disconnect(b.now);
      if (s == Start::TwoOut || s == Start::TimerRecovery) {
        b.link.send("0123456789abcdefghij");  // two frames of 10
        b.link.tick(b.now);
      }
      if (s == Start::TimerRecovery) b.expire();
      break;
  }
  b.link.takeEvents();
  b.sent();
}

TEST(SimLinkTransitions, Table) {
  using T = AxType;
  struct Row {
    Start setup;
    T type;
    bool command, pf;
    uint8_t ns, nr;
    const char* sent;
    LinkState after;
  };
  // N(R) names the next frame the peer expects. With N(S) 0 and 1 out, a REJ with N(R) 1
  // acknowledges 0 and brings back only I10, while N(R) 3 is past anything sent and makes the link
  // start again with SABM. When a poll must be answered too, the answer goes before the repeated
  // frame.
  const Row rows[] = {
      // Disconnected: SABM answered UA (or DM when refusing), commands DM, responses nothing.
      {Start::Disconnected, T::SABM, true, true, 0, 0, "UA R F", LinkState::Connected},
      {Start::Refusing, T::SABM, true, true, 0, 0, "DM R F", LinkState::Disconnected},
      {Start::Disconnected, T::I, true, true, 0, 0, "DM R F", LinkState::Disconnected},
      {Start::Disconnected, T::RR, true, false, 0, 0, "DM R", LinkState::Disconnected},
      {Start::Disconnected, T::DISC, true, true, 0, 0, "DM R F", LinkState::Disconnected},
      {Start::Disconnected, T::RR, false, true, 0, 0, "", LinkState::Disconnected},
      {Start::Disconnected, T::UA, false, true, 0, 0, "", LinkState::Disconnected},
      {Start::Disconnected, T::UI, true, false, 0, 0, "", LinkState::Disconnected},
      {Start::Disconnected, T::SABME, true, true, 0, 0, "FRMR R F", LinkState::Disconnected},
      // Awaiting connection: UA F=1 connects, DM F=1 refuses, the rest waits.
      {Start::AwaitingConnection, T::UA, false, true, 0, 0, "", LinkState::Connected},
      {Start::AwaitingConnection, T::DM, false, true, 0, 0, "", LinkState::Disconnected},
      {Start::AwaitingConnection, T::UA, false, false, 0, 0, "", LinkState::AwaitingConnection},
      {Start::AwaitingConnection, T::I, true, false, 0, 0, "", LinkState::AwaitingConnection},
      {Start::AwaitingConnection, T::SABM, true, true, 0, 0, "UA R F", LinkState::AwaitingConnection},
      {Start::AwaitingConnection, T::DISC, true, true, 0, 0, "DM R F", LinkState::AwaitingConnection},
      // Connected.
      {Start::Connected, T::I, true, false, 0, 0, "", LinkState::Connected},  // acknowledged after T2
      {Start::Connected, T::I, true, true, 0, 0, "RR1 R F", LinkState::Connected},
      {Start::Connected, T::I, true, false, 1, 0, "REJ0 R", LinkState::Connected},
      {Start::Connected, T::I, true, true, 2, 0, "REJ0 R F", LinkState::Connected},
      {Start::Connected, T::I, false, false, 0, 0, "", LinkState::Connected},  // an I response: dropped
      {Start::Connected, T::RR, true, true, 0, 0, "RR0 R F", LinkState::Connected},
      {Start::Connected, T::RNR, true, true, 0, 0, "RR0 R F", LinkState::Connected},
      {Start::Connected, T::RR, false, false, 0, 3, "SABM C P", LinkState::AwaitingConnection},  // N(R) error
      {Start::Connected, T::DISC, true, true, 0, 0, "UA R F", LinkState::Disconnected},
      {Start::Connected, T::DM, false, true, 0, 0, "", LinkState::Disconnected},
      {Start::Connected, T::SABM, true, true, 0, 0, "UA R F", LinkState::Connected},
      {Start::Connected, T::UA, false, true, 0, 0, "SABM C P", LinkState::AwaitingConnection},
      {Start::Connected, T::FRMR, false, false, 0, 0, "SABM C P", LinkState::AwaitingConnection},
      // Two I frames out (N(S) 0 and 1).
      {Start::TwoOut, T::RR, false, false, 0, 1, "", LinkState::Connected},
      {Start::TwoOut, T::RR, false, false, 0, 2, "", LinkState::Connected},
      {Start::TwoOut, T::REJ, false, false, 0, 0, "I00 C | I10 C", LinkState::Connected},
      {Start::TwoOut, T::REJ, false, false, 0, 1, "I10 C", LinkState::Connected},
      {Start::TwoOut, T::REJ, true, true, 0, 1, "RR0 R F | I10 C", LinkState::Connected},
      {Start::TwoOut, T::RR, false, false, 0, 3, "SABM C P", LinkState::AwaitingConnection},
      {Start::TwoOut, T::I, true, false, 0, 2, "", LinkState::Connected},
      // Timer recovery (polled once: RR0 C P sent): only the F=1 answer ends it.
      {Start::TimerRecovery, T::RR, false, true, 0, 2, "", LinkState::Connected},
      {Start::TimerRecovery, T::RR, false, true, 0, 1, "I10 C", LinkState::Connected},
      {Start::TimerRecovery, T::RR, false, true, 0, 0, "I00 C | I10 C", LinkState::Connected},
      {Start::TimerRecovery, T::RR, false, false, 0, 2, "", LinkState::TimerRecovery},
      {Start::TimerRecovery, T::RNR, false, true, 0, 1, "", LinkState::Connected},
      {Start::TimerRecovery, T::RR, true, true, 0, 1, "RR0 R F", LinkState::TimerRecovery},
      {Start::TimerRecovery, T::REJ, false, false, 0, 1, "I10 C", LinkState::TimerRecovery},
      {Start::TimerRecovery, T::DISC, true, true, 0, 0, "UA R F", LinkState::Disconnected},
      // Awaiting release: UA or DM with F=1 ends it.
      {Start::AwaitingRelease, T::UA, false, true, 0, 0, "", LinkState::Disconnected},
      {Start::AwaitingRelease, T::DM, false, true, 0, 0, "", LinkState::Disconnected},
      {Start::AwaitingRelease, T::SABM, true, true, 0, 0, "DM R F", LinkState::AwaitingRelease},
      {Start::AwaitingRelease, T::DISC, true, true, 0, 0, "UA R F", LinkState::AwaitingRelease},
      {Start::AwaitingRelease, T::I, true, true, 0, 0, "DM R F", LinkState::AwaitingRelease},
  };
  int i = 0;
  for (const Row& r : rows) {
    Bench b;
    prepare(b, r.setup);
    const std::string info = r.type == T::I ? "x" : "";
    EXPECT_EQ(b.give(b.from(r.type, r.command, r.pf, r.ns, r.nr, info)), r.sent) << "row " << i;
    EXPECT_EQ(b.link.state(), r.after) << "row " << i;
    ++i;
  }
}

// N2 counts the first SABM too: three go out, at the start and at the first two expiries, and the
// third expiry gives up with one event and no frame.
TEST(SimLinkTimers, T1RetriesAndGivesUpAfterN2) {
  Bench b;  // N2 = 3
  b.link.connect(b.now);
  EXPECT_EQ(b.sent(), "SABM C P");
  EXPECT_EQ(b.link.nextDeadline(), 4000);
  b.expire();
  EXPECT_EQ(b.sent(), "SABM C P");
  b.expire();
  EXPECT_EQ(b.sent(), "SABM C P");
  b.expire();
  EXPECT_EQ(b.sent(), "");
  EXPECT_EQ(b.link.state(), LinkState::Disconnected);
  EXPECT_EQ(b.link.takeEvents(), std::vector<LinkEvent>{LinkEvent::ConnectTimedOut});
}

// A timeout does not send the data again; the link asks with a poll instead. The first expiry
// sends the first of three polls, so it takes a fourth to drop the link, with a DM to tell the
// peer.
TEST(SimLinkTimers, PollsAfterT1ThenDropsTheLinkAfterN2Polls) {
  Bench b;
  prepare(b, Start::TwoOut);
  EXPECT_EQ(b.link.nextDeadline(), 4000);  // T1 from the first I frame
  b.expire();
  EXPECT_EQ(b.sent(), "RR0 C P");
  EXPECT_EQ(b.link.state(), LinkState::TimerRecovery);
  b.expire();
  EXPECT_EQ(b.sent(), "RR0 C P");
  b.expire();
  EXPECT_EQ(b.sent(), "RR0 C P");
  b.expire();
  EXPECT_EQ(b.sent(), "DM R");
  EXPECT_EQ(b.link.takeEvents(), std::vector<LinkEvent>{LinkEvent::RetriesExceeded});
}

TEST(SimLinkTimers, AcknowledgesABurstOnceAfterT2AndPollsWhenIdleAfterT3) {
  Bench b;
  prepare(b, Start::Connected);
  // Given straight to receive with times of their own, while now stays at 1000. The later frames
  // do not push T2 back: it still ends at 1100, and one RR3 covers all three.
  b.link.receive(b.from(AxType::I, true, false, 0, 0, "a"), b.now);
  b.link.receive(b.from(AxType::I, true, false, 1, 0, "b"), b.now + 10);
  b.link.receive(b.from(AxType::I, true, false, 2, 0, "c"), b.now + 20);
  EXPECT_EQ(b.sent(), "");
  EXPECT_EQ(b.link.nextDeadline(), b.now + 100);  // T2 from the first
  b.expire();
  EXPECT_EQ(b.sent(), "RR3 R");
  EXPECT_EQ(b.link.takeData(), "abc");
  // The last frame came at 1020, and T3 counts from there, not from the RR sent at 1100.
  EXPECT_EQ(b.link.nextDeadline(), 1020 + 180000);  // T3 from the last acknowledgement
  b.expire();
  EXPECT_EQ(b.sent(), "RR3 C P");
  EXPECT_EQ(b.link.state(), LinkState::TimerRecovery);
  b.give(b.from(AxType::RR, false, true, 0, 0));
  EXPECT_EQ(b.link.state(), LinkState::Connected);
}

TEST(SimLinkTimers, T1CountsFromWhenTheBurstIsOnTheAir) {
  Bench b;
  prepare(b, Start::Connected);
  // 2 s queued ahead, then 1 s for each of our frames.
  b.link.setAirAhead([](const std::vector<AxFrame>& mine) { return 2000 + 1000 * static_cast<int64_t>(mine.size()); });
  b.link.send("x");
  b.link.tick(b.now);
  EXPECT_EQ(b.link.nextDeadline(), 1000 + 3000 + 3000);
  EXPECT_EQ(b.sent(), "I00 C");
  b.give(b.from(AxType::RR, false, false, 0, 1));
  b.link.send("0123456789abcdefghij0123456789");  // three frames
  b.link.tick(b.now);
  // Time is still 1000 and the first frame has been taken and acknowledged, so three frames count:
  // 2000 + 3000 of air, then T1, gives 9000.
  EXPECT_EQ(b.link.nextDeadline(), 1000 + 5000 + 3000);
  EXPECT_EQ(b.sent(), "I10 C | I20 C | I30 C");
}

TEST(SimLinkTimers, DisconnectWaitsForTheDataToBeAcknowledged) {
  Bench b;
  prepare(b, Start::Connected);
  b.link.send("bye\r");
  // The data goes out here without a tick, but the DISC holds until N(R) 1 confirms it; sent at
  // once, it could end the link with the last line lost.
  b.link.disconnect(b.now);
  EXPECT_EQ(b.sent(), "I00 C");
  EXPECT_EQ(b.link.state(), LinkState::Connected);
  EXPECT_EQ(b.give(b.from(AxType::RR, false, false, 0, 1)), "DISC C P");
  EXPECT_EQ(b.link.state(), LinkState::AwaitingRelease);
  b.give(b.from(AxType::UA, false, true));
  EXPECT_EQ(b.link.takeEvents(), std::vector<LinkEvent>{LinkEvent::Released});
}

// Two of the simulator's links across a channel that loses frames both ways
// and delays each by 40 ms: the data arrives whole and in order, and the
// window is never overrun.
TEST(SimLinkLoss, TwoLinksOverALossyChannelDeliverEverything) {
  for (const double loss : {0.0, 0.1, 0.3}) {
    LinkConfig c;
    // At loss 0.3 an exchange there and back succeeds with 0.7 x 0.7 = 0.49, so 30 tries in a row
    // fail about twice in a billion; 10 would fail about once in a thousand.
    c.n2 = 30;
    c.k = 4;
    c.t1Ms = 1000;
    SimLink a(addr("IW2ABC"), addr("IW2BSR"), {}, c);
    SimLink b(addr("IW2BSR"), addr("IW2ABC"), {}, c);
    std::mt19937 rng(7);
    struct Flight {
      int64_t at;
      bool toB;
      AxFrame f;
    };
    // Each frame takes the same 40 ms and time never goes back, so the queue is in order of
    // arrival and its front is the next due.
    std::deque<Flight> air;
    int64_t now = 0;
    std::string upload, download;
    for (int i = 0; i < 3000; ++i) upload += static_cast<char>('A' + i % 26);
    for (int i = 0; i < 2000; ++i) download += static_cast<char>('a' + i % 26);
    std::string gotA, gotB;
    int lost = 0;
    a.connect(now);
    bool sentData = false;
    for (int step = 0; step < 200000; ++step) {
      for (auto* l : {&a, &b}) {
        l->tick(now);
        for (AxFrame& f : l->takeFrames()) {
          if (std::uniform_real_distribution<double>(0, 1)(rng) < loss) {
            ++lost;
            continue;
          }
          air.push_back({now + 40, l == &a, std::move(f)});
        }
        // V(S) and V(A) run modulo 8, and the mask takes the difference across the wrap: 1 - 7 =
        // -6, and -6 & 7 is 2 frames outstanding.
        EXPECT_LE((l->vs() - l->va()) & 7, c.k);
      }
      if (!sentData && a.connected() && b.connected()) {
        a.send(upload);
        b.send(download);
        sentData = true;
      }
      gotA += a.takeData();
      gotB += b.takeData();
      if (sentData && gotA == download && gotB == upload && a.pendingBytes() == 0 && b.pendingBytes() == 0) break;
      // Time jumps to the earliest timer or arrival; -1 stands for neither. With nothing to wait
      // for, the transfer could not go on, so that fails as a stall.
      int64_t next = -1;
      for (const auto* l : {&a, &b}) {
        const int64_t d = l->nextDeadline();
        if (d >= 0 && (next < 0 || d < next)) next = d;
      }
      if (!air.empty() && (next < 0 || air.front().at < next)) next = air.front().at;
      ASSERT_GE(next, 0) << "stalled at loss " << loss;
      now = std::max(now, next);
      while (!air.empty() && air.front().at <= now) {
        // Moved out before pop_front destroys it. Replies are collected in the next step, when
        // both links tick again.
        Flight fl = std::move(air.front());
        air.pop_front();
        (fl.toB ? b : a).receive(fl.f, now);
      }
    }
    EXPECT_EQ(gotB, upload) << "loss " << loss;
    EXPECT_EQ(gotA, download) << "loss " << loss;
    EXPECT_TRUE(a.connected() && b.connected()) << "loss " << loss;
    if (loss > 0) {
      EXPECT_GT(lost, 0);
    }
  }
}

// Whatever a confused peer sends, the link keeps its window and answers
// within the protocol: random control octets, N(S), N(R) and P/F into a link
// that has data in flight.
TEST(SimLinkRandomFrames, KeepTheWindowAndNeverSendNonsense) {
  std::mt19937 rng(11);
  Bench b;
  prepare(b, Start::Connected);
  for (int i = 0; i < 20000; ++i) {
    // 43 bytes make five frames of at most 10, one more than the window of 4, so the sender has to
    // hold back.
    if (i % 50 == 0) b.link.send("some data for the peer, more than one frame");
    std::string bytes = encodeAxFrame(b.from(AxType::RR, true, false));
    // An encoded RR ends with its control octet, so this replaces just that. PID and information
    // may follow by chance, whether or not the new kind takes them.
    bytes.back() = static_cast<char>(rng() & 0xFF);  // any control octet
    if (rng() % 2) bytes += static_cast<char>(0xF0);
    if (rng() % 3 == 0) bytes += "xyz";
    bytes[6] = static_cast<char>((bytes[6] & 0x7F) | ((rng() & 1) << 7));  // command or response
    AxFrame f;
    if (!decodeAxFrame(bytes, f)) continue;
    b.now += static_cast<int64_t>(rng() % 2000);
    b.link.receive(f, b.now);
    b.link.tick(b.now);
    // Without a new SABM a disconnected link would stay down and the remaining rounds would test
    // little.
    if (b.link.state() == LinkState::Disconnected || b.link.state() == LinkState::AwaitingRelease)
      b.link.receive(b.from(AxType::SABM, true, true), b.now);
    EXPECT_LE((b.link.vs() - b.link.va()) & 7, 4);
    for (const AxFrame& out : b.link.takeFrames()) {
      // RNR, UI and SABME are not among the kinds the link may send here.
      const bool ok = out.type == AxType::I || out.type == AxType::RR || out.type == AxType::REJ ||
                      out.type == AxType::SABM || out.type == AxType::DISC || out.type == AxType::UA ||
                      out.type == AxType::DM || out.type == AxType::FRMR;
      EXPECT_TRUE(ok) << axControlText(out);
      EXPECT_LE(out.info.size(), 10u);
      AxFrame back;
      EXPECT_TRUE(decodeAxFrame(encodeAxFrame(out), back));
    }
    b.link.takeData();
    b.link.takeEvents();
  }
}

}  // namespace
}  // namespace tncsim
