/*
 * Turns one KISS frame into wire bytes and a stream of wire bytes back into frames. kissEncode
 * keeps no state. feed carries current_, started_, escape_ and overflow_ from one call to the
 * next, so a read may end anywhere, even between FESC and the byte after it. Each FEND runs
 * finish, which queues, drops or ignores what has gathered; next then splits the type byte off the
 * oldest queued frame.
 */
#include "ax25/kiss.h"

#include <utility>

namespace kvt {

std::string kissEncode(uint8_t port, uint8_t command, std::string_view data) {
  std::string out;
  out.reserve(data.size() + data.size() / 8 + 3);
  out.push_back(static_cast<char>(kFend));
  // Return is chosen before the masks apply: port 5 would otherwise give 0x5F, not 0xFF.
  const uint8_t type = command == kKissReturn ? uint8_t{kKissReturn} : static_cast<uint8_t>((port & 0x0F) << 4 | (command & 0x0F));
  // The type byte is escaped as the data is (port 12 data is 0xC0).
  const auto put = [&out](uint8_t b) {
    if (b == kFend) {
      out.push_back(static_cast<char>(kFesc));
      out.push_back(static_cast<char>(kTfend));
    } else if (b == kFesc) {
      out.push_back(static_cast<char>(kFesc));
      out.push_back(static_cast<char>(kTfesc));
    } else {
      out.push_back(static_cast<char>(b));
    }
  };
  put(type);
  for (const char c : data) put(static_cast<uint8_t>(c));
  out.push_back(static_cast<char>(kFend));
  return out;
}

void KissDecoder::feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b == kFend) {
      finish();
      started_ = true;
      continue;
    }
    if (!started_) continue;  // noise before the first FEND
    if (escape_) {
      escape_ = false;
      if (b == kTfend) {
        current_.push_back(static_cast<char>(kFend));
      } else if (b == kTfesc) {
        current_.push_back(static_cast<char>(kFesc));
      }
      // Anything else: FESC and the byte are dropped, the frame goes on.
    } else if (b == kFesc) {
      escape_ = true;
      continue;
    } else {
      current_.push_back(c);
    }
    // overflow_ stays set until the next FEND, so the rest of a long frame is never queued as a
    // frame of its own.
    if (current_.size() > kKissMaxFrame + 1) {  // + 1: the type byte
      overflow_ = true;
      current_.clear();
    }
  }
}

void KissDecoder::finish() {
  escape_ = false;
  // Tested before the empty check, as feed may have just cleared current_ and the frame must still
  // be counted.
  if (overflow_) {
    overflow_ = false;
    current_.clear();
    ++tooLong_;
    return;
  }
  if (current_.empty()) return;  // FEND FEND: no frame
  const size_t cost = current_.size() + kFrameCost;
  if (queuedBytes_ + cost > kMaxQueuedBytes) {  // the caller is not taking frames
    current_.clear();
    ++notTaken_;
    return;
  }
  queuedBytes_ += cost;
  queued_.push_back(std::exchange(current_, {}));
}

bool KissDecoder::next(KissFrame& out) {
  if (queued_.empty()) return false;
  const std::string raw = std::move(queued_.front());
  queued_.pop_front();
  queuedBytes_ -= raw.size() + kFrameCost;
  // finish queues no empty string, so raw[0] exists.
  const auto type = static_cast<uint8_t>(raw[0]);
  if (type == kKissReturn) {
    out.port = 0;
    out.command = kKissReturn;
  } else {
    out.port = static_cast<uint8_t>(type >> 4);
    out.command = static_cast<uint8_t>(type & 0x0F);
  }
  out.data.assign(raw, 1);
  return true;
}

}  // namespace kvt
