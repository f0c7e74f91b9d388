// The length and CRC16 around the LZHUF data of a forwarded message.
#include "fbb/compressed_stream.h"

#include "fbb/lzhuf.h"

namespace kvt {

// Each byte enters at the top of the 16 bits, and the bit shifted out decides whether the
// polynomial is applied. Passing one part's result as `crc` for the next gives the CRC of both
// joined.
uint16_t crc16Xmodem(std::string_view bytes, uint16_t crc) {
  unsigned c = crc;
  for (const char ch : bytes) {
    c ^= static_cast<unsigned>(static_cast<uint8_t>(ch)) << 8;
    for (int i = 0; i < 8; ++i) c = (c & 0x8000u) != 0 ? ((c << 1) ^ 0x1021u) & 0xFFFFu : (c << 1) & 0xFFFFu;
  }
  return static_cast<uint16_t>(c);
}

std::string compressStream(std::string_view text, int version) {
  std::string body;
  const auto n = static_cast<uint32_t>(text.size());
  // Low byte first: a text of 192 bytes starts with C0 00 00 00.
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((n >> (8 * i)) & 0xFFu));
  body += lzhufEncode(text);
  if (version != 1) return body;
  // Taken before the CRC bytes are put in front, so it covers the length field as well as the
  // coded data.
  const uint16_t crc = crc16Xmodem(body);
  std::string out;
  out.reserve(body.size() + 2);
  out.push_back(static_cast<char>(crc & 0xFFu));
  out.push_back(static_cast<char>(crc >> 8));
  out += body;
  return out;
}

StreamFault decompressStream(std::string_view stream, int version, std::string& text, size_t limit) {
  text.clear();
  // Makes the fixed indexes below valid: in version 1 the 2 CRC bytes and the 4 length bytes are
  // present, in version 0 the 4 length bytes.
  if (stream.size() < streamHeaderSize(version)) return StreamFault::kShort;
  std::string_view body = stream;
  if (version == 1) {
    const auto want = static_cast<uint16_t>(static_cast<uint8_t>(stream[0]) | (static_cast<uint8_t>(stream[1]) << 8));
    body = stream.substr(2);
    if (crc16Xmodem(body) != want) return StreamFault::kBadCrc;
  }
  uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<uint8_t>(body[static_cast<size_t>(i)]);
  if (n > limit) return StreamFault::kTooLong;
  if (!lzhufDecode(body.substr(4), n, text)) {
    // Drops whatever the decoder may have produced before it failed.
    text.clear();
    return StreamFault::kCorrupt;
  }
  return StreamFault::kNone;
}

const char* streamFaultName(StreamFault f) {
  switch (f) {
    case StreamFault::kNone: return "ok";
    case StreamFault::kShort: return "stream too short";
    case StreamFault::kTooLong: return "declared length over the limit";
    case StreamFault::kBadCrc: return "CRC16 wrong";
    case StreamFault::kCorrupt: return "data corrupt";
  }
  return "?";
}

}  // namespace kvt
