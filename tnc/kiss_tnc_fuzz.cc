// Fuzz target: the TNC a KISS link plays, fed random bytes from the TNC
// between station writes and the passing of time. Each record: a tag byte
// (0 station bytes, 1 bytes from the TNC, 2 a frame to the station's call
// made of the next bytes, 3 time), a length byte and the bytes (for time:
// tenths of a second).
// Invariants: everything sent is KISS data for the link's port holding a
// well-formed frame from the station's call; information fields at most
// PACLEN; never more than k frames outstanding; no more conversation data
// goes out than the station wrote; a deadline is never left in the past.
#include <string>
#include <string_view>

#include "ax25/kiss.h"
#include "tnc/kiss_tnc.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

KVT_FUZZ_CHECK void check(std::string_view in) {
  Ax25Address mine;
  parseAddress("IW2ABC", mine);
  LinkParams params;
  params.paclen = 64;
  params.k = 3;
  params.n2 = 3;
  KissTnc tnc(mine, params, 1);
  tnc.start();
  double now = 0;
  size_t written = 0;
  size_t sent = 0;
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < in.size() ? static_cast<uint8_t>(in[at++]) : 0; };
  auto bytes = [&](size_t n) {
    const std::string_view s = in.substr(std::min(at, in.size()), n);
    at += s.size();
    return s;
  };
  tnc.write("C IW2BBS\r", now);
  while (at < in.size()) {
    const uint8_t tag = byte() % 4;
    const std::string_view s = bytes(byte());
    if (tag == 0) {
      written += s.size();
      tnc.write(s, now);
    } else if (tag == 1) {
      tnc.kissBytes(s, now);
    } else if (tag == 2 && s.size() >= 2) {
      // A frame from IW2BBS to the station, control and the rest as given.
      Ax25Frame f;
      parseAddress("IW2ABC", f.dest);
      parseAddress("IW2BBS", f.src);
      std::string raw = encodeFrame(f);
      raw.resize(14);
      raw += std::string(s);
      tnc.kissBytes(kissEncode(1, kKissData, raw), now);
    } else {
      now += static_cast<double>(s.size()) / 10.0;
      tnc.tick(now);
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
      if (f.kind == FrameKind::I) {
        if (f.info.size() > params.paclen) fuzz::fail("kiss tnc: an information field over PACLEN");
        sent += f.info.size();
      }
    }
    // Retransmissions repeat data; what is new never exceeds what was written.
    if (sent > written * (static_cast<size_t>(params.n2) + 2)) fuzz::fail("kiss tnc: more data out than written");
    tnc.takeText();
  }
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(kiss_tnc) {
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
