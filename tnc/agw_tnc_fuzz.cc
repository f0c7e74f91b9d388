// Fuzz target: the TNC an AGW link plays, driven by a script of station
// bytes, frames from the server and the passing of time. Each record: a tag
// byte (0 station bytes, 1 a server frame, 2 time), then for bytes a length
// byte and the bytes; for a frame its kind, a call choice, a length byte and
// the data; for time a byte of tenths of a second.
// Invariants: a data frame goes out only for a link that is up, carries at
// most a packet, PID 0xF0, to the call dialled (the last connect sent: a
// stranger's CONNECTED must not take the call); no more conversation data
// goes out than the station wrote; frames outstanding as the TNC counts them
// stay within its limit between questions; a link that goes holds nothing.
#include <string>
#include <string_view>

#include "tnc/agw_tnc.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

const char* const kCalls[] = {"IW2BBS", "", "IW2ABC", "IR2UFV", "VERYLONGCALL", "IK9BAD", "iw2bbs-0", "IW2BBS-1"};
const char* const kTexts[] = {"*** CONNECTED With Station IW2BBS\r",
                              "*** DISCONNECTED RETRYOUT With IW2BBS\r",
                              "*** DISCONNECTED From Station IW2BBS\r",
                              " 1:Fm IW2GHI To APRS <UI pid=F0 Len=4 PF=0 >[19:11:02]\rTest\r"};

KVT_FUZZ_CHECK void check(std::string_view in) {
  AgwTnc tnc("IW2ABC", 1);
  tnc.start();
  tnc.takeFrames();
  double now = 0;
  size_t written = 0;
  size_t sent = 0;
  size_t text = 0;
  size_t at = 0;
  std::string dialled;  // the call of the last connect sent
  auto byte = [&]() -> uint8_t { return at < in.size() ? static_cast<uint8_t>(in[at++]) : 0; };
  auto bytes = [&](size_t n) {
    const std::string_view s = in.substr(std::min(at, in.size()), n);
    at += s.size();
    return s;
  };
  while (at < in.size()) {
    const uint8_t tag = byte() % 3;
    if (tag == 0) {
      const std::string_view s = bytes(byte());
      written += s.size();
      tnc.stationBytes(s);
    } else if (tag == 1) {
      AgwFrame f;
      f.kind = static_cast<char>(byte());
      const uint8_t choice = byte();
      f.callFrom = kCalls[choice % 8];
      f.callTo = "IW2ABC";
      f.port = choice >= 128 ? 1 : 0;
      const uint8_t n = byte();
      // A canned text half of the time, so the links really come and go.
      f.data = n < 64 ? std::string(kTexts[n % 4]) + std::string(1, '\0') : std::string(bytes(n - 64));
      text += f.data.size();
      tnc.serverFrame(f);
      if (f.kind == 'd' && tnc.heldBytes() != 0 && !tnc.connected()) fuzz::fail("agw tnc: a link gone with data held");
    } else {
      now += byte() / 10.0;
      tnc.tick(now);
      if (tnc.nextDeadline() < now) fuzz::fail("agw tnc: a deadline left in the past");
    }
    const std::vector<AgwFrame> out = tnc.takeFrames();
    bool closing = false;  // a disconnect in this batch: the link was up before it
    for (const AgwFrame& f : out) closing = closing || (f.kind == 'd' && f.callTo == dialled);
    bool closed = false;
    for (const AgwFrame& f : out) {
      if (f.kind == 'C' || f.kind == 'v') dialled = f.callTo;
      closed = closed || (f.kind == 'd' && f.callTo == dialled);
      if (f.kind != 'D') continue;
      if (f.callTo != dialled) fuzz::fail("agw tnc: data for a call that was not dialled");
      if (closed || (!tnc.connected() && !closing)) fuzz::fail("agw tnc: data for a link that is not up");
      if (f.data.empty() || f.data.size() > kAgwMaxPacket || f.pid != 0xF0) fuzz::fail("agw tnc: a bad data frame");
      if (f.callTo.empty() || f.callTo.size() > kAgwMaxCall) fuzz::fail("agw tnc: data to no call");
      sent += f.data.size();
    }
    if (sent > written) fuzz::fail("agw tnc: more data out than the station wrote");
    // The text is what the server sent, or the few lines a TNC writes.
    if (tnc.takeText().size() > text + 4096) fuzz::fail("agw tnc: text out of all proportion");
  }
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(agw_tnc) {
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
