// SOH/STX/EOT framing of a compressed message, both ways.
#include "fbb/block_frame.h"

#include <cstdio>

namespace kvt {
namespace {

// Appends `data` as STX blocks and adds its bytes to `sum` modulo 256; the STX and length bytes
// stay out of the sum. 600 bytes become blocks of 250, 250 and 100, and empty data gives no block.
// The caller owns `sum`, so several calls build one checksum.
void blocks(std::string& out, std::string_view data, uint8_t& sum) {
  for (size_t at = 0; at < data.size(); at += kBlockData) {
    const std::string_view b = data.substr(at, kBlockData);
    out.push_back(kStx);
    out.push_back(static_cast<char>(b.size() & 0xFFu));
    out += b;
    for (const char c : b) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  }
}

}  // namespace

std::string frameMessage(std::string_view title, std::string_view stream, uint32_t offset) {
  char off[16];
  std::snprintf(off, sizeof off, "%6u", offset);
  // The cut keeps the header length within its single byte: 200 title bytes, two NULs and at most
  // 10 offset digits make 212.
  std::string head(title.substr(0, 200));
  head.push_back('\0');
  head += off;
  head.push_back('\0');
  std::string out;
  out.reserve(stream.size() + stream.size() / kBlockData * 2 + head.size() + 8);
  out.push_back(kSoh);
  out.push_back(static_cast<char>(head.size()));
  out += head;
  uint8_t sum = 0;
  if (offset == 0) {
    blocks(out, stream, sum);
  } else {
    blocks(out, stream.substr(0, 6), sum);
    // An offset at or past the end leaves the 6 header bytes as the only block.
    if (offset < stream.size()) blocks(out, stream.substr(offset), sum);
  }
  out.push_back(kEot);
  // Brings the total to 0 modulo 256: a sum of 0x9E gives 0x62, and a sum of 0 gives 0x100, which
  // the mask turns into 0.
  out.push_back(static_cast<char>((0x100u - sum) & 0xFFu));
  return out;
}

// The byte that completes or breaks the message counts as taken. After that the state never
// returns to kReading, so further calls take nothing and a new message needs a new reader.
size_t BlockReader::feed(std::string_view bytes) {
  size_t n = 0;
  while (n < bytes.size() && state_ == State::kReading) take(static_cast<uint8_t>(bytes[n++]));
  return n;
}

void BlockReader::fail(Fault f) {
  state_ = State::kFailed;
  fault_ = f;
}

// Splits the header at its first NUL into title and offset. Spaces are skipped only before the
// first digit, so "   750" gives 750; an offset without digits reads as 0, and the closing NUL is
// not required.
bool BlockReader::parseHeader() {
  const size_t nul = header_.find('\0');
  if (nul == std::string::npos) return false;
  title_ = header_.substr(0, nul);
  const std::string_view rest = std::string_view(header_).substr(nul + 1);
  uint32_t v = 0;
  bool digit = false;
  for (const char c : rest) {
    if (c == '\0') break;
    if (c == ' ' && !digit) continue;
    // Testing before the multiplication keeps `v` from overflowing: the largest value that passes,
    // 100000000, becomes at most 1000000009.
    if (c < '0' || c > '9' || v > 100000000u) return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
    digit = true;
  }
  offset_ = v;
  return true;
}

void BlockReader::take(uint8_t b) {
  switch (step_) {
    case Step::kStart:
      if (b != kSoh) return fail(Fault::kNotSoh);
      step_ = Step::kHeaderLength;
      return;
    case Step::kHeaderLength:
      want_ = b;
      if (want_ == 0) return fail(Fault::kBadHeader);
      step_ = Step::kHeader;
      return;
    case Step::kHeader:
      header_.push_back(static_cast<char>(b));
      if (--want_ == 0) {
        if (!parseHeader()) return fail(Fault::kBadHeader);
        step_ = Step::kKind;
      }
      return;
    case Step::kKind:
      if (b == kStx) {
        step_ = Step::kBlockLength;
      } else if (b == kEot) {
        step_ = Step::kChecksum;
      } else {
        return fail(Fault::kNotStxEot);
      }
      return;
    case Step::kBlockLength:
      want_ = b == 0 ? 256 : b;
      // Checked at the length byte, before any of the block is stored, so data_ never grows past
      // the limit.
      if (data_.size() + want_ > limit_) return fail(Fault::kTooLong);
      step_ = Step::kBlock;
      return;
    case Step::kBlock:
      data_.push_back(static_cast<char>(b));
      sum_ = static_cast<uint8_t>(sum_ + b);
      if (--want_ == 0) step_ = Step::kKind;
      return;
    case Step::kChecksum:
      if (static_cast<uint8_t>(sum_ + b) != 0) return fail(Fault::kChecksum);
      step_ = Step::kEnd;
      state_ = State::kDone;
      return;
    case Step::kEnd:
      return;
  }
}

const char* blockFaultName(BlockReader::Fault f) {
  switch (f) {
    case BlockReader::Fault::kNone: return "ok";
    case BlockReader::Fault::kNotSoh: return "not SOH";
    case BlockReader::Fault::kBadHeader: return "bad header";
    case BlockReader::Fault::kNotStxEot: return "not STX or EOT";
    case BlockReader::Fault::kTooLong: return "too long";
    case BlockReader::Fault::kChecksum: return "checksum wrong";
  }
  return "?";
}

}  // namespace kvt
