/*
 * Converts between the bytes of one AX.25 frame and an Ax25Frame, and between call text and an
 * Ax25Address. Decoding moves one position through the bytes: addresses, control byte, PID if the
 * kind needs one, then whatever remains as information. Encoding writes the same fields in the
 * same order, and both directions look U frames up in one table, so they agree on which of them
 * carry information. decodeFrame and parseAddress work on a local result and touch the caller's
 * object only on success.
 */
#include "ax25/frame.h"

namespace kvt {
namespace {

bool callCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The U-frame control bytes with P/F clear (AX.25 2.2, 4.3.3).
struct UKind {
  FrameKind kind;
  // decodeFrame masks bit 0x10 off before comparing, so an entry with that bit set would never
  // match.
  uint8_t control;
  bool info;  // may carry an information field
};
constexpr UKind kUKinds[] = {
    {FrameKind::SABME, 0x6F, false}, {FrameKind::SABM, 0x2F, false}, {FrameKind::DISC, 0x43, false},
    {FrameKind::DM, 0x0F, false},    {FrameKind::UA, 0x63, false},   {FrameKind::FRMR, 0x87, true},
    {FrameKind::UI, 0x03, true},     {FrameKind::XID, 0xAF, true},   {FrameKind::TEST, 0xE3, true},
};

// The S-frame kinds by their SS bits (AX.25 2.2, 4.3.2).
constexpr FrameKind kSKinds[] = {FrameKind::RR, FrameKind::RNR, FrameKind::REJ, FrameKind::SREJ};

// One 7-byte address field (AX.25 2.2, 3.12): six shifted characters, then
// the SSID byte. False on a character no call has or a space inside the call.
bool decodeAddress(std::string_view b, Ax25Address& out) {
  out.call.clear();
  bool padding = false;
  for (size_t i = 0; i < 6; ++i) {
    const auto byte = static_cast<uint8_t>(b[i]);
    if (byte & 1) return false;  // only the SSID byte carries the extension bit
    const char c = static_cast<char>(byte >> 1);
    if (c == ' ') {
      // Once a space is seen only spaces may follow: K1A with three spaces gives K1A, but a later
      // letter is refused.
      padding = true;
    } else if (padding || !callCharacter(c)) {
      return false;
    } else {
      out.call.push_back(c);
    }
  }
  if (out.call.empty()) return false;
  const auto ssid = static_cast<uint8_t>(b[6]);
  // 0x67 gives 0x33 & 0x0F = 3; the mask drops the reserved bits, so either setting of them is
  // accepted.
  out.ssid = static_cast<uint8_t>((ssid >> 1) & 0x0F);
  out.bit7 = (ssid & 0x80) != 0;
  return true;
}

// Appends exactly seven bytes and checks nothing: a call past six characters is cut. last must be
// true for the final address alone, because decodeFrame stops at the first one that has it.
void encodeAddress(const Ax25Address& a, bool bit7, bool last, std::string& out) {
  for (size_t i = 0; i < 6; ++i) {
    const char c = i < a.call.size() ? a.call[i] : ' ';
    out.push_back(static_cast<char>(static_cast<uint8_t>(c) << 1));
  }
  // Bits 6-5 are reserved and sent as 1 (AX.25 2.2, 3.12.2).
  out.push_back(static_cast<char>((bit7 ? 0x80 : 0) | 0x60 | (a.ssid & 0x0F) << 1 | (last ? 1 : 0)));
}

}  // namespace

bool parseAddress(std::string_view text, Ax25Address& out) {
  const size_t dash = text.find('-');
  const std::string_view call = text.substr(0, dash);
  if (call.empty() || call.size() > 6) return false;
  Ax25Address a;
  for (char c : call) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!callCharacter(c)) return false;
    a.call.push_back(c);
  }
  if (dash != std::string_view::npos) {
    const std::string_view ssid = text.substr(dash + 1);
    // Two digits at most keep value under 100, so it cannot overflow before the range test; "05"
    // passes as 5.
    if (ssid.empty() || ssid.size() > 2) return false;
    int value = 0;
    for (const char c : ssid) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 15) return false;
    a.ssid = static_cast<uint8_t>(value);
  }
  out = a;
  return true;
}

std::string addressText(const Ax25Address& a) {
  return a.ssid == 0 ? a.call : a.call + "-" + std::to_string(a.ssid);
}

bool sameStation(const Ax25Address& a, const Ax25Address& b) { return a.ssid == b.ssid && a.call == b.call; }

bool decodeFrame(std::string_view bytes, Ax25Frame& out) {
  Ax25Frame f;
  // The address field: destination, source, then digipeaters until the
  // address whose SSID byte has the extension bit set (AX.25 2.2, 3.12).
  size_t at = 0;
  std::vector<Ax25Address> addresses;
  for (;;) {
    // at grows by 7 only after 7 bytes were found, so the subtraction cannot wrap. With ten
    // addresses held and no extension bit yet, an eleventh is refused unread.
    if (bytes.size() - at < 7 || addresses.size() == 2 + kAx25MaxDigis) return false;
    Ax25Address a;
    if (!decodeAddress(bytes.substr(at, 7), a)) return false;
    const bool last = (static_cast<uint8_t>(bytes[at + 6]) & 1) != 0;
    at += 7;
    addresses.push_back(std::move(a));
    if (last) break;
  }
  // One address with the extension bit set leaves the loop early, and addresses[1] would not
  // exist.
  if (addresses.size() < 2) return false;
  f.dest = std::move(addresses[0]);
  f.src = std::move(addresses[1]);
  f.digis.assign(std::make_move_iterator(addresses.begin() + 2), std::make_move_iterator(addresses.end()));

  // The C bits (AX.25 2.2, 6.1.2).
  if (f.dest.bit7 && !f.src.bit7) {
    f.commandBits = CommandBits::Command;
  } else if (!f.dest.bit7 && f.src.bit7) {
    f.commandBits = CommandBits::Response;
  } else {
    f.commandBits = CommandBits::Legacy;
  }
  f.command = f.commandBits != CommandBits::Response;

  if (at == bytes.size()) return false;  // no control field
  const auto control = static_cast<uint8_t>(bytes[at++]);
  f.control = control;
  f.pf = (control & 0x10) != 0;
  bool infoAllowed = false;
  bool pidRequired = false;
  // Tested first because bit 1 belongs to ns here. 0xA4 gives ns 2 and nr 5.
  if ((control & 0x01) == 0) {  // I frame (AX.25 2.2, 4.3.1)
    f.kind = FrameKind::I;
    f.ns = static_cast<uint8_t>((control >> 1) & 7);
    f.nr = static_cast<uint8_t>(control >> 5);
    infoAllowed = pidRequired = true;
  } else if ((control & 0x03) == 0x01) {  // S frame (4.3.2)
    // 0xD9 gives index 2, REJ, and nr 6, so the table order must follow the wire bits.
    f.kind = kSKinds[(control >> 2) & 3];
    f.nr = static_cast<uint8_t>(control >> 5);
  } else {  // U frame (4.3.3)
    f.kind = FrameKind::Unknown;
    const auto base = static_cast<uint8_t>(control & ~0x10);
    for (const UKind& u : kUKinds) {
      if (u.control == base) {
        f.kind = u.kind;
        infoAllowed = u.info;
        pidRequired = u.kind == FrameKind::UI;
      }
    }
    if (f.kind == FrameKind::Unknown) infoAllowed = true;  // kept whole for the monitor
  }
  if (pidRequired) {
    if (at == bytes.size()) return false;
    f.pid = static_cast<uint8_t>(bytes[at++]);
  }
  if (at < bytes.size()) {
    if (!infoAllowed) return false;
    f.info.assign(bytes.substr(at));
  }
  out = std::move(f);
  return true;
}

std::string encodeFrame(const Ax25Frame& f) {
  std::string out;
  out.reserve(7 * (2 + f.digis.size()) + 2 + f.info.size());
  // The two C bits are written as opposites, so a frame decoded as Legacy goes out in the Command
  // form.
  encodeAddress(f.dest, f.command, false, out);
  encodeAddress(f.src, !f.command, f.digis.empty(), out);
  for (size_t i = 0; i < f.digis.size(); ++i) encodeAddress(f.digis[i], f.digis[i].bit7, i + 1 == f.digis.size(), out);

  const int pf = f.pf ? 0x10 : 0;
  const int nr = (f.nr & 7) << 5;
  // Only Unknown sends this received byte unchanged, P/F bit included; the other kinds rebuild it
  // from their fields.
  int control = f.control;
  bool pid = false;
  bool info = false;
  switch (f.kind) {
    case FrameKind::I:
      control = nr | pf | (f.ns & 7) << 1;
      pid = info = true;
      break;
    case FrameKind::RR: control = nr | pf | 0x01; break;
    case FrameKind::RNR: control = nr | pf | 0x05; break;
    case FrameKind::REJ: control = nr | pf | 0x09; break;
    case FrameKind::SREJ: control = nr | pf | 0x0D; break;
    case FrameKind::Unknown: info = true; break;
    default:
      for (const UKind& u : kUKinds) {
        if (u.kind == f.kind) {
          control = u.control | pf;
          info = u.info;
          pid = u.kind == FrameKind::UI;
        }
      }
      break;
  }
  out.push_back(static_cast<char>(control));
  if (pid) out.push_back(static_cast<char>(f.pid));
  // Information set on a kind that carries none, such as RR, is left out silently; decodeFrame
  // would refuse a frame that had it.
  if (info) out.append(f.info);
  return out;
}

}  // namespace kvt
