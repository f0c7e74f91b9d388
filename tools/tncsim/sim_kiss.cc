/*
 * Puts KISS frames on the wire and takes them off again. The encoder escapes as it writes; the
 * decoder keeps the partial frame, a pending escape and an overflow mark between calls, so a frame
 * may arrive in any number of pieces.
 */
#include "tools/tncsim/sim_kiss.h"

namespace tncsim {

namespace {
constexpr char kFend = '\xC0';
constexpr char kFesc = '\xDB';
constexpr char kTfend = '\xDC';
constexpr char kTfesc = '\xDD';
}  // namespace

std::string encodeKiss(uint8_t port, uint8_t command, std::string_view data) {
  std::string out;
  out.reserve(data.size() + 4);
  out.push_back(kFend);
  const auto type = static_cast<char>(((port & 0x0F) << 4) | (command & 0x0F));
  auto put = [&](char c) {
    if (c == kFend) {
      out.push_back(kFesc);
      out.push_back(kTfend);
    } else if (c == kFesc) {
      out.push_back(kFesc);
      out.push_back(kTfesc);
    } else {
      out.push_back(c);
    }
  };
  // The type byte is escaped like data: port 12 with command 0 gives C0, which would otherwise
  // read as a frame end.
  put(type);
  for (char c : data) put(c);
  out.push_back(kFend);
  return out;
}

void KissDecoder::reset() {
  buf_.clear();
  escaped_ = overflow_ = false;
}

std::vector<KissFrame> KissDecoder::feed(std::string_view bytes) {
  std::vector<KissFrame> frames;
  for (char c : bytes) {
    if (c == kFend) {
      if (!buf_.empty() && !overflow_) {
        KissFrame f;
        const auto type = static_cast<uint8_t>(buf_[0]);
        f.port = static_cast<uint8_t>(type >> 4);
        f.command = static_cast<uint8_t>(type & 0x0F);
        f.data = buf_.substr(1);
        frames.push_back(std::move(f));
      }
      reset();
      continue;
    }
    char b = c;
    if (escaped_) {
      escaped_ = false;
      if (c == kTfend) b = kFend;
      else if (c == kTfesc) b = kFesc;
      else continue;  // a bad escape: dropped
    } else if (c == kFesc) {
      escaped_ = true;
      continue;
    }
    // The type byte counts here, so a limit of 8 leaves 7 bytes of data.
    if (buf_.size() >= max_) {
      overflow_ = true;
      continue;
    }
    buf_.push_back(b);
  }
  return frames;
}

}  // namespace tncsim
