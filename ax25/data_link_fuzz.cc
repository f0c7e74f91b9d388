// Fuzz target: the station's link fed frames, requests and times from the
// input, read as a little program (one opcode byte, then its operands).
// After every step: no more than k frames outstanding, timers never due in
// the past, memory within what the input gave; a frame of the connection
// whose N(R) lies outside the window resets the link (AX.25 2.2, C4.7a:
// N(R) Error Recovery, a SABM and the wait for UA); with T3 infinite (CHECK
// off) a connected link holding data has a finite deadline (a busy peer
// that answers with nothing outstanding must still be polled, or the link
// waits for it forever).
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "ax25/data_link.h"
#include "ax25/frame.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

// Reads past the end are harmless by design: byte() gives 0 and bytes() a shorter string, so an
// input cut in the middle of a step still runs that step whole.
struct Reader {
  std::string_view in;
  size_t at = 0;
  bool more() const { return at < in.size(); }
  uint8_t byte() { return at < in.size() ? static_cast<uint8_t>(in[at++]) : 0; }
  // The min keeps substr from throwing, and at moves by what was really taken: with 3 bytes left,
  // bytes(10) returns 3 and more() turns false.
  std::string bytes(size_t n) {
    const std::string_view s = in.substr(std::min(at, in.size()), n);
    at += s.size();
    return std::string(s);
  }
};

Ax25Address call(const char* text) {
  Ax25Address a;
  parseAddress(text, a);
  return a;
}

// The modulus 15 in check() is the length of this table. Reordering it changes what saved inputs
// mean.
constexpr FrameKind kKinds[] = {FrameKind::I,    FrameKind::RR, FrameKind::RNR,  FrameKind::REJ,
                                FrameKind::SREJ, FrameKind::SABM, FrameKind::SABME, FrameKind::DISC,
                                FrameKind::DM,   FrameKind::UA, FrameKind::FRMR, FrameKind::UI,
                                FrameKind::XID,  FrameKind::TEST, FrameKind::Unknown};

KVT_FUZZ_CHECK void check(std::string_view input) {
  Reader r{input};
  LinkParams p;
  p.k = 1 + r.byte() % 7;
  p.paclen = 1 + r.byte();
  p.n2 = 1 + r.byte() % 12;
  p.baud = r.byte() % 2 ? 9600 : 1200;
  const uint8_t t3 = r.byte();
  p.t3 = t3 < 32 ? std::numeric_limits<double>::infinity() : 5 + t3;
  DataLink link(call("IW2ABC"), p);
  const Ax25Address peer = call("IW2BBS");
  double now = 0;
  size_t given = 0;
  bool ownBusy = false;

  while (r.more()) {
    const uint8_t op = r.byte();
    bool fromPeer = false;
    Ax25Frame f;
    switch (op % 10) {
      case 0: {
        std::vector<Ax25Address> via;
        if (op >= 10) via.push_back(call("IR2UFV"));
        link.connect(peer, via, now);
        break;
      }
      case 1: link.disconnect(now); break;
      case 2: {
        const std::string data = r.bytes(r.byte());
        given += data.size();
        link.send(data, now);
        break;
      }
      case 3:
        ownBusy = !ownBusy;
        link.setOwnBusy(ownBusy, now);
        break;
      case 4:
        now += r.byte() * 0.05;
        link.tick(now);
        break;
      case 5:
        if (link.nextDeadline() < 1e12) {
          now = std::max(now, link.nextDeadline());
          link.tick(now);
        }
        break;
      case 6:
      case 7:
      case 8: {  // a frame from the peer (8: from another station)
        const uint8_t a = r.byte(), b = r.byte();
        f.dest = call("IW2ABC");
        f.src = op % 10 == 8 ? call("IK2OTH") : peer;
        f.kind = kKinds[(a & 0x0F) % 15];
        f.command = (a & 0x10) != 0;
        f.commandBits = (a & 0x20) ? CommandBits::Legacy : f.command ? CommandBits::Command : CommandBits::Response;
        if (f.commandBits == CommandBits::Legacy) f.command = true;
        f.pf = (a & 0x40) != 0;
        f.ns = b & 7;
        f.nr = (b >> 3) & 7;
        if (a & 0x80) f.pid = 0xCF;
        if (f.kind == FrameKind::I || f.kind == FrameKind::UI) f.info = r.bytes(r.byte() % 64);
        fromPeer = op % 10 != 8;
        break;
      }
      case 9: {  // raw bytes through the frame decoder
        if (!decodeFrame(r.bytes(r.byte()), f)) continue;
        fromPeer = true;
        break;
      }
    }
    if (f.src.call.empty()) {
      // a request or a timer step
    } else {
      const bool connectedBefore = link.connected();
      const bool sameConnection = fromPeer && sameStation(f.src, link.peer()) && sameStation(f.dest, call("IW2ABC")) &&
                                  f.digis.empty();
      const uint8_t va = link.va(), sent = link.vsSent();
      const bool nrOutside = ((f.nr - va) & 7) > ((sent - va) & 7);
      const bool numbered = (f.kind == FrameKind::I && f.command) || f.kind == FrameKind::RR ||
                            f.kind == FrameKind::RNR || f.kind == FrameKind::REJ;
      link.received(f, now);
      if (connectedBefore && sameConnection && numbered && nrOutside) {
        if (link.state() != DataLink::State::AwaitingConnection) fuzz::fail("link: N(R) outside the window did not reset");
        const std::vector<Ax25Frame> out = link.takeFrames();
        bool sabm = false;
        for (const Ax25Frame& o : out) sabm = sabm || o.kind == FrameKind::SABM;
        if (!sabm) fuzz::fail("link: N(R) error recovery without SABM");
      }
    }
    const std::vector<Ax25Frame> out = link.takeFrames();
    if (out.size() > 2 * static_cast<size_t>(p.k) + 4) fuzz::fail("link: too many frames for one step");
    for (const Ax25Frame& o : out) {
      if (o.info.size() > p.paclen) fuzz::fail("link: I frame over paclen");
      Ax25Frame back;
      if (!decodeFrame(encodeFrame(o), back) || back.kind != o.kind) fuzz::fail("link: sent a frame that does not decode");
    }
    const std::vector<LinkEvent> events = link.takeEvents();
    if (events.size() > 4) fuzz::fail("link: too many events for one step");
    if (((link.vs() - link.va()) & 7) > p.k || ((link.vsSent() - link.va()) & 7) > p.k)
      fuzz::fail("link: more than k frames outstanding");
    if (link.queuedBytes() > given) fuzz::fail("link: holds more than it was given");
    if (op % 10 == 4 || op % 10 == 5) {
      if (link.nextDeadline() <= now) fuzz::fail("link: a timer due after tick");
    }
    if (link.connected() && link.queuedBytes() > 0 && !(link.nextDeadline() < std::numeric_limits<double>::infinity()))
      fuzz::fail("link: data held on a connected link with no deadline");
    if (!link.connected() && link.state() != DataLink::State::AwaitingConnection && link.queuedBytes() != 0)
      fuzz::fail("link: data held without a connection");
  }
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(data_link) {
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
