#include "ax25/monitor_line.h"

namespace kvt {
namespace {

// The frame's type as a hardware TNC names it, with its sequence numbers:
// N(S) then N(R) for I frames, N(R) for supervisory frames. SREJ reads as
// REJ and SABME as C, as the traffic monitor knows no other names.
std::string typeText(const Ax25Frame& f) {
  const std::string nr(1, static_cast<char>('0' + (f.nr & 7)));
  switch (f.kind) {
    case FrameKind::I: return "I" + std::string(1, static_cast<char>('0' + (f.ns & 7))) + nr;
    case FrameKind::RR: return "RR" + nr;
    case FrameKind::RNR: return "RNR" + nr;
    case FrameKind::REJ:
    case FrameKind::SREJ: return "REJ" + nr;
    case FrameKind::SABM:
    case FrameKind::SABME: return "C";
    case FrameKind::DISC: return "D";
    case FrameKind::DM: return "DM";
    case FrameKind::UA: return "UA";
    case FrameKind::FRMR: return "FRMR";
    case FrameKind::UI: return "UI";
    case FrameKind::XID: return "XID";
    case FrameKind::TEST: return "TEST";
    case FrameKind::Unknown: break;
  }
  return {};
}

}  // namespace

std::string monitorLines(const Ax25Frame& f) {
  const std::string type = typeText(f);
  if (type.empty()) return {};  // a control field no TNC names: not shown
  std::string out = addressText(f.src) + ">" + addressText(f.dest);
  // The digipeater path, the last one that has repeated the frame starred
  // (the one it was heard from).
  size_t starred = f.digis.size();
  for (size_t i = 0; i < f.digis.size(); ++i) {
    if (f.digis[i].bit7) starred = i;
  }
  for (size_t i = 0; i < f.digis.size(); ++i) {
    out += "," + addressText(f.digis[i]);
    if (i == starred) out.push_back('*');
  }
  out += ": <" + type + ">\r";
  if (f.kind == FrameKind::I || f.kind == FrameKind::UI) {
    appendMonitorText(out, f.info);
  }
  return out;
}

void appendMonitorText(std::string& out, std::string_view info) {
  info = info.substr(0, info.find('\0'));
  while (!info.empty() && (info.back() == '\r' || info.back() == '\n')) info.remove_suffix(1);
  if (info.empty()) return;
  out.append(info);
  out.push_back('\r');
}

}  // namespace kvt
