// Fuzz target: the TNC a KISS link plays, fed random bytes from the TNC
// between station writes and the passing of time, and an honest peer that
// sends its own text in I frames (the fuzzer choosing which arrive, and when
// the peer resets the link). Each record: a tag byte, then
//   0 station bytes (a length byte and the bytes; no monitor switched on),
//   1 bytes from the TNC (a length byte and the bytes, their high bit
//     cleared but for KISS's own bytes),
//   2 a frame from IW2BBS to the station: a length byte, a control byte
//     and the rest (PID and information, high bit cleared); a length of one
//     is a frame with no information field (UA, RR, SABM, DISC); an I frame
//     here is none of the peer's, and frees the connection from the check
//     of its text,
//   3 time (a length byte: tenths of a second),
//   4 the peer's next I frame: a byte of N(R), P, retransmission and loss
//     bits, a byte of its length,
//   5 the peer resets the link (SABM, P set): its frames outstanding are
//     thrown away, as AX.25 2.2, 6.5 has it.
// Invariants: everything sent is KISS data for the link's port holding a
// well-formed frame from the station's call; information fields at most
// PACLEN; never more than k frames outstanding; no more new conversation
// data goes out than the station wrote (retransmissions apart, however many
// REJs ask for them); a deadline is never left in the past;
// and the peer's text the station reads in a connection is a prefix of
// what the peer sent in it, across resets (a reset that let the call go on
// would leave a hole in it).
#include <string>
#include <string_view>

#include "ax25/kiss.h"
#include "tnc/kiss_tnc.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

// The peer's text: bytes of 0x80-0xFF that no TNC line, KISS byte or other
// frame here carries (C0, DB, DC and DD left out), in an order that does
// not repeat soon.
std::string peerText() {
  std::string out;
  uint32_t x = 12345;
  while (out.size() < 1 << 16) {
    x = x * 1103515245u + 12345u;
    const auto b = static_cast<uint8_t>(0x80 | ((x >> 16) & 0x7F));
    if (b == kFend || b == kFesc || b == kTfend || b == kTfesc) continue;
    out.push_back(static_cast<char>(b));
  }
  return out;
}

bool peerByte(char c) {
  const auto b = static_cast<uint8_t>(c);
  return b >= 0x80 && b != kFend && b != kFesc && b != kTfend && b != kTfesc;
}

// An honest AX.25 sender of peerText(), modulo 8, as far as the target
// needs: the next N(S), the text each N(S) since the last reset carried.
struct Peer {
  size_t sent = 0;  // how much of the text has been put in frames
  uint8_t next = 0;
  uint8_t acked = 0;  // V(A): the station's N(R)
  size_t start[8] = {};
  size_t length[8] = {};
  bool used[8] = {};
  // Seven outstanding at most, as modulo 8 allows.
  bool windowOpen() const { return ((next - acked) & 7) < 7; }
  void heard(uint8_t nr) {
    if (((nr - acked) & 7) <= ((next - acked) & 7)) acked = nr;
  }
  void reset() {
    next = 0;
    acked = 0;
    for (bool& u : used) u = false;
  }
};

KVT_FUZZ_CHECK void check(std::string_view in) {
  static const std::string text = peerText();
  Ax25Address mine;
  parseAddress("IW2ABC", mine);
  LinkParams params;
  params.paclen = 64;
  params.k = 3;
  params.n2 = 3;
  KissTnc tnc(mine, params, 1);
  tnc.start();
  tnc.write("MON OFF\r", 0);
  double now = 0;
  size_t written = 0;
  size_t sent = 0;       // new data out: each N(S) counted once
  uint8_t nextNew = 0;   // the N(S) a new frame takes
  size_t at = 0;
  Peer peer;
  bool wasConnected = false;
  bool modelled = true;  // only the peer's own I frames in this connection
  size_t connectionStart = 0;  // where the peer's text stood at the connection
  std::string received;        // the peer's text read in this connection
  auto byte = [&]() -> uint8_t { return at < in.size() ? static_cast<uint8_t>(in[at++]) : 0; };
  auto bytes = [&](size_t n) {
    std::string s(in.substr(std::min(at, in.size()), n));
    at += s.size();
    return s;
  };
  auto fromPeer = [&](FrameKind kind, bool command, bool pf) {
    Ax25Frame f;
    parseAddress("IW2ABC", f.dest);
    parseAddress("IW2BBS", f.src);
    f.kind = kind;
    f.command = command;
    f.commandBits = command ? CommandBits::Command : CommandBits::Response;
    f.pf = pf;
    return f;
  };
  tnc.write("C IW2BBS\r", now);
  while (at < in.size()) {
    const uint8_t tag = byte() % 6;
    if (tag == 0) {
      std::string s = bytes(byte());
      // The station keeps the monitor off during a call: no MON command.
      for (char& c : s) {
        if (c == 'M' || c == 'm') c = 'X';
      }
      written += s.size();
      tnc.write(s, now);
    } else if (tag == 1) {
      std::string s = bytes(byte());
      for (char& c : s) {
        if (peerByte(c)) c = static_cast<char>(c & 0x7F);
      }
      tnc.kissBytes(s, now);
    } else if (tag == 2) {
      std::string s = bytes(byte());
      if (s.empty()) continue;
      for (size_t i = 1; i < s.size(); ++i) s[i] = static_cast<char>(s[i] & 0x7F);
      // An I frame the peer never sent moves the count under the peer's
      // own: its text is no longer what this connection can be held to.
      if ((s[0] & 1) == 0) modelled = false;
      Ax25Frame f;
      parseAddress("IW2ABC", f.dest);
      parseAddress("IW2BBS", f.src);
      std::string raw = encodeFrame(f);
      raw.resize(14);
      raw += s;
      tnc.kissBytes(kissEncode(1, kKissData, raw), now);
    } else if (tag == 3) {
      now += static_cast<double>(byte()) / 10.0;
      tnc.tick(now);
    } else if (tag == 4) {
      const uint8_t how = byte();
      const size_t n = 1 + byte() % params.paclen;
      Ax25Frame f = fromPeer(FrameKind::I, true, (how & 0x08) != 0);
      f.nr = how & 7;
      f.pid = kPidNoLayer3;
      const auto again = static_cast<uint8_t>((how >> 4) & 7);
      if ((how & 0x80) != 0 && peer.used[again]) {
        f.ns = again;  // a retransmission: the same text again
        f.info = text.substr(peer.start[again], peer.length[again]);
      } else {
        if (peer.sent + n > text.size() || !peer.windowOpen()) continue;
        f.ns = peer.next;
        peer.start[f.ns] = peer.sent;
        peer.length[f.ns] = n;
        peer.used[f.ns] = true;
        f.info = text.substr(peer.sent, n);
        peer.sent += n;
        peer.next = static_cast<uint8_t>((peer.next + 1) & 7);
        peer.used[peer.next] = false;  // eight on: that number is free again
      }
      if ((how & 0x40) == 0) tnc.kissBytes(kissEncode(1, kKissData, encodeFrame(f)), now);  // else lost on the air
    } else {
      peer.reset();
      tnc.kissBytes(kissEncode(1, kKissData, encodeFrame(fromPeer(FrameKind::SABM, true, true))), now);
    }
    if (tnc.nextDeadline() < now) fuzz::fail("kiss tnc: a deadline left in the past");
    const DataLink& link = tnc.dataLink();
    if (static_cast<uint8_t>(link.vs() - link.va()) % 8 > params.k) fuzz::fail("kiss tnc: more than k frames outstanding");
    KissDecoder d;
    d.feed(tnc.takeBytes());
    KissFrame k;
    while (d.next(k)) {
      if (k.port != 1 || k.command != kKissData) fuzz::fail("kiss tnc: not data for its port");
      Ax25Frame f;
      if (!decodeFrame(k.data, f)) fuzz::fail("kiss tnc: a frame it cannot read back");
      if (!sameStation(f.src, mine)) fuzz::fail("kiss tnc: a frame not from the station");
      if (f.kind == FrameKind::SABM) nextNew = 0;  // a link set up (or reset) counts from zero
      if (f.kind == FrameKind::I) {
        if (f.info.size() > params.paclen) fuzz::fail("kiss tnc: an information field over PACLEN");
        // A frame is new when it takes the next number; a retransmission
        // (as many as the peer's REJs ask for) repeats one outstanding.
        if (f.ns == nextNew) {
          sent += f.info.size();
          nextNew = static_cast<uint8_t>((nextNew + 1) & 7);
        }
      }
      if (f.kind == FrameKind::I || f.kind == FrameKind::RR || f.kind == FrameKind::RNR || f.kind == FrameKind::REJ)
        peer.heard(f.nr);
    }
    if (sent > written) fuzz::fail("kiss tnc: more new data out than written");
    // A new connection: the peer starts its counts afresh, its text goes on.
    const bool connectedNow = tnc.connected();
    for (const char c : tnc.takeText()) {
      if (peerByte(c)) received.push_back(c);
    }
    if (connectedNow && !wasConnected) {
      peer.reset();
      connectionStart = peer.sent;
      received.clear();
      modelled = true;
    }
    wasConnected = connectedNow;
    if (!modelled) continue;
    if (received.size() > peer.sent - connectionStart ||
        text.compare(connectionStart, received.size(), received) != 0)
      fuzz::fail("kiss tnc: the peer's text read is not what it sent (a hole or a repeat)");
  }
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(kiss_tnc) {
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
