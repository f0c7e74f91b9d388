// Fuzz target: any bytes as an AX.25 frame out of KISS. A frame that decodes
// must hold only what a frame can (calls of A-Z 0-9, SSIDs 0-15, at most 8
// digipeaters, sequence numbers 0-7), encode to bytes that decode to the same
// frame, and give a monitor line that starts with its addresses.
#include <string>
#include <string_view>

#include "ax25/frame.h"
#include "ax25/monitor_line.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

bool goodAddress(const Ax25Address& a) {
  if (a.call.empty() || a.call.size() > 6 || a.ssid > 15) return false;
  for (const char c : a.call) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool sameFrame(const Ax25Frame& a, const Ax25Frame& b) {
  if (!sameStation(a.dest, b.dest) || !sameStation(a.src, b.src) || a.digis.size() != b.digis.size()) return false;
  for (size_t i = 0; i < a.digis.size(); ++i) {
    if (!sameStation(a.digis[i], b.digis[i]) || a.digis[i].bit7 != b.digis[i].bit7) return false;
  }
  return a.kind == b.kind && a.command == b.command && a.pf == b.pf && a.ns == b.ns && a.nr == b.nr &&
         a.pid == b.pid && a.info == b.info && a.control == b.control;
}

KVT_FUZZ_CHECK void check(std::string_view bytes) {
  Ax25Frame f;
  if (!decodeFrame(bytes, f)) return;
  if (!goodAddress(f.dest) || !goodAddress(f.src)) fuzz::fail("frame: a bad address decoded");
  if (f.digis.size() > kAx25MaxDigis) fuzz::fail("frame: too many digipeaters");
  for (const Ax25Address& d : f.digis) {
    if (!goodAddress(d)) fuzz::fail("frame: a bad digipeater decoded");
  }
  if (f.ns > 7 || f.nr > 7) fuzz::fail("frame: sequence number out of range");
  if (f.command != (f.commandBits != CommandBits::Response)) fuzz::fail("frame: command and C bits disagree");
  if (!f.info.empty() && f.kind != FrameKind::I && f.kind != FrameKind::UI && f.kind != FrameKind::FRMR &&
      f.kind != FrameKind::XID && f.kind != FrameKind::TEST && f.kind != FrameKind::Unknown)
    fuzz::fail("frame: information in a frame that has none");

  const std::string wire = encodeFrame(f);
  Ax25Frame again;
  if (!decodeFrame(wire, again)) fuzz::fail("frame: its own encoding does not decode");
  if (!sameFrame(f, again)) fuzz::fail("frame: encode and decode disagree");
  if (encodeFrame(again) != wire) fuzz::fail("frame: encoding not stable");

  const std::string line = monitorLines(f);
  if (f.kind == FrameKind::Unknown) {
    if (!line.empty()) fuzz::fail("frame: a monitor line for an unknown control field");
  } else if (line.rfind(addressText(f.src) + ">" + addressText(f.dest), 0) != 0 || line.back() != '\r') {
    fuzz::fail("frame: monitor line without its addresses");
  }
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(frame) {
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
