// A compressed message as FBB's forwarding protocol carries it inside its
// STX blocks (the data bytes joined).
//
// Stream format, version 1 ("B1" in both SIDs):
//
//   CRC16   2 bytes little-endian: CRC-16/XMODEM (polynomial 0x1021, initial
//           0, no reflection) of every byte after it
//   length  4 bytes little-endian: the size of the text uncompressed
//   data    the LZHUF coded text (fbb/lzhuf.h)
//
// Version 0 ("B" alone) has no CRC16: length, then data. The text is the
// message as the receiving BBS stores it: the R: lines and the header lines,
// then the text, every line ended CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvt {

// The largest text a received stream may declare; a longer one is refused
// before any of it is decoded (a message is kilobytes; 4 MB leaves room for
// a binary file forwarded as a message).
inline constexpr size_t kMaxForwardedText = 4u << 20;

uint16_t crc16Xmodem(std::string_view bytes, uint16_t crc = 0);

// The stream of `text` in version 1 (with CRC16) or 0.
std::string compressStream(std::string_view text, int version);

enum class StreamFault {
  kNone,
  kShort,     // shorter than its header
  kTooLong,   // declares more than the limit
  kBadCrc,    // version 1: the CRC16 does not match
  kCorrupt,   // the coded data does not decode to exactly the declared length
};

// Decodes a whole stream into `text`; on a fault `text` is left empty.
StreamFault decompressStream(std::string_view stream, int version, std::string& text,
                             size_t limit = kMaxForwardedText);

// The size of the header in front of the coded data: 6 for version 1, 4 for 0.
inline constexpr size_t streamHeaderSize(int version) { return version == 1 ? 6 : 4; }

const char* streamFaultName(StreamFault f);

}  // namespace kvt
