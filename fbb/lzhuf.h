// LZHUF, the compression of FBB's forwarding protocol: LZSS over a 2,048-byte
// window (matches of 3 to 60 bytes, the window first filled with blanks)
// whose literals and match lengths are coded by an adaptive Huffman tree
// (314 symbols, rebuilt when the root's count reaches 0x8000) and whose
// match distances carry their upper six bits in a fixed prefix code and
// their lower six bits as they are. Bits go out most significant first; the
// last byte is padded with zero bits.
//
// Only the coded data is handled here: the length and CRC16 in front of it
// are the stream's (fbb/compressed_stream.h). Pure: bytes in, bytes out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvt {

// The coded data of `text` (empty for an empty text).
std::string lzhufEncode(std::string_view text);

// Decodes exactly `length` bytes from `data` into `out`. False (out holds
// what was decoded so far) when the data is corrupt: it ends before `length`
// bytes came out, a match reaches past `length`, or whole bytes of data are
// left over. Memory is bounded by `length`, which the caller bounds.
bool lzhufDecode(std::string_view data, size_t length, std::string& out);

}  // namespace kvt
