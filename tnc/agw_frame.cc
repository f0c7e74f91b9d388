/*
 * Converts AGW frames to bytes and back. The decoder alternates between two states, collecting a
 * header and then the data it announces, and keeps the partial piece between feeds. The header is
 * checked before memory is reserved for the data, and a failure lasts until reset.
 */
#include "tnc/agw_frame.h"

#include <cstdio>

namespace kvt {
namespace {

// Writes exactly 10 bytes: "IW2ABC" gets four NULs, a call of 9 characters gets one.
void putCall(std::string& out, std::string_view call) {
  const std::string_view c = call.substr(0, kAgwMaxCall);
  out.append(c);
  out.append(10 - c.size(), '\0');
}

void putU32(std::string& out, uint32_t v) {
  // Low byte first: 260 goes out as 04 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t getU32(std::string_view b) {
  uint32_t v = 0;
  // Starts at the highest byte. The cast to uint8_t keeps a byte of 0x80 or more from being
  // sign-extended over the bits above it.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
  return v;
}

// A field without a NUL is taken whole, so a decoded call can have 10 characters, one more than
// the encoder writes.
std::string getCall(std::string_view field) { return std::string(field.substr(0, field.find('\0'))); }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string encodeAgwFrame(const AgwFrame& f) {
  std::string out;
  out.reserve(kAgwHeaderSize + f.data.size());
  out.push_back(static_cast<char>(f.port));
  out.append(3, '\0');
  out.push_back(f.kind);
  out.push_back('\0');
  out.push_back(static_cast<char>(f.pid));
  out.push_back('\0');
  putCall(out, f.callFrom);
  putCall(out, f.callTo);
  putU32(out, static_cast<uint32_t>(f.data.size()));
  putU32(out, f.user);
  out.append(f.data);
  return out;
}

void AgwDecoder::reset() {
  header_.clear();
  frame_ = AgwFrame{};
  dataLength_ = 0;
  inData_ = false;
  problem_.clear();
}

bool AgwDecoder::feed(std::string_view bytes, std::vector<AgwFrame>& out) {
  // Frames completed before the fault are already in the caller's vector and stay there.
  if (!problem_.empty()) return false;
  while (!bytes.empty()) {
    if (!inData_) {
      const size_t take = std::min(kAgwHeaderSize - header_.size(), bytes.size());
      header_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      // The partial header stays in header_ for the next feed.
      if (header_.size() < kAgwHeaderSize) break;
      const std::string_view h(header_);
      const char kind = h[4];
      dataLength_ = getU32(h.substr(28, 4));
      if (!isLetter(kind)) {
        char code[8];
        std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(static_cast<uint8_t>(kind)));
        problem_ = std::string("the AGW server sent a frame of kind 0x") + code + ", which is no AGW frame";
        return false;
      }
      if (dataLength_ > kAgwMaxData) {
        problem_ = "the AGW server announced a '" + std::string(1, kind) + "' frame of " + std::to_string(dataLength_) +
                   " bytes (at most " + std::to_string(kAgwMaxData) + " are taken)";
        return false;
      }
      frame_ = AgwFrame{};
      frame_.port = static_cast<uint8_t>(h[0]);
      frame_.kind = kind;
      frame_.pid = static_cast<uint8_t>(h[6]);
      frame_.callFrom = getCall(h.substr(8, 10));
      frame_.callTo = getCall(h.substr(18, 10));
      frame_.user = getU32(h.substr(32, 4));
      frame_.data.reserve(dataLength_);
      // h is a view into header_, so this has to follow the last use of h.
      header_.clear();
      inData_ = true;
    }
    // With a data length of 0 nothing is taken and the frame is complete in this same pass, even
    // when bytes has run out.
    const size_t take = std::min<size_t>(dataLength_ - frame_.data.size(), bytes.size());
    frame_.data.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (frame_.data.size() == dataLength_) {
      out.push_back(std::move(frame_));
      frame_ = AgwFrame{};
      inData_ = false;
    }
  }
  return true;
}

}  // namespace kvt
