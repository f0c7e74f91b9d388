// AX.25 frames (AX.25 2.2, section 3 and 4), as carried by KISS: without
// flags, bit stuffing or FCS.
//
// Wire format: destination address, source address, up to 8 digipeater
// addresses (7 bytes each: six characters of the call shifted left one bit,
// space-padded, then the SSID byte `C/H R R S S S S E`: bit 7 the C bit of
// destination and source or the H bit of a digipeater, bits 6-5 reserved
// (sent as 1), bits 4-1 the SSID, bit 0 set on the last address); then the
// control byte (modulo 8, AX.25 2.2, 4.2 and 4.3), the PID byte for I and UI
// frames, and the information field for I, UI, FRMR, XID and TEST frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

inline constexpr size_t kAx25MaxDigis = 8;
inline constexpr uint8_t kPidNoLayer3 = 0xF0;

struct Ax25Address {
  std::string call;    // 1-6 upper-case letters and digits
  uint8_t ssid = 0;    // 0-15
  bool bit7 = false;   // the C bit (destination, source) or the H bit (digipeater)
};

// "IW2ABC-3" or "IW2ABC" (SSID 0). Lower case is taken as upper case; a call
// of more than six characters, a character outside A-Z 0-9, or an SSID outside
// 0-15 is refused. bit7 is left false.
bool parseAddress(std::string_view text, Ax25Address& out);
std::string addressText(const Ax25Address& a);  // "IW2ABC", "IW2ABC-3"
bool sameStation(const Ax25Address& a, const Ax25Address& b);  // call and SSID

enum class FrameKind { I, RR, RNR, REJ, SREJ, SABM, SABME, DISC, DM, UA, FRMR, UI, XID, TEST, Unknown };

// What the C bits said (AX.25 2.2, 6.1.2): AX.25 2.x puts dest C=1, src C=0 on
// a command and the reverse on a response; the older forms (both 0 or both 1)
// carry no such information and are read as a command of a version 2.0 (or
// earlier) station.
enum class CommandBits { Command, Response, Legacy };

struct Ax25Frame {
  Ax25Address dest, src;
  std::vector<Ax25Address> digis;  // digis[i].bit7 = H (has been repeated)
  FrameKind kind = FrameKind::Unknown;
  bool command = true;             // from the C bits (AX.25 2.x: dest C=1, src C=0 is a command)
  bool pf = false;                 // P on a command, F on a response
  uint8_t ns = 0, nr = 0;          // modulo 8
  uint8_t pid = kPidNoLayer3;      // I and UI
  std::string info;                // I, UI, FRMR, XID, TEST
  // Filled by decodeFrame; encodeFrame writes the C bits from `command`
  // (dest.bit7/src.bit7 are ignored on the way out).
  CommandBits commandBits = CommandBits::Command;
  uint8_t control = 0;             // the control byte as received
};

// False: not a well-formed frame (fewer than two addresses, more than 8
// digipeaters, an address with a character outside A-Z 0-9 space or with
// spaces inside the call, no control byte, an I or UI frame without PID, a
// frame with a field where its kind has none). A control byte no modulo-8
// frame has decodes to kind Unknown (true), for the monitor.
bool decodeFrame(std::string_view bytes, Ax25Frame& out);
// No FCS (KISS carries none). The address fields' reserved bits are sent set.
std::string encodeFrame(const Ax25Frame& f);

}  // namespace kvt
