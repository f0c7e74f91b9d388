// Frames of the AGW protocol, the TCP interface of software TNCs such as
// direwolf. A 36-byte header, little-endian:
//   offset  size  field
//        0     1  radio port (0 = first)
//        1     3  zero
//        4     1  kind, one ASCII letter ('X' register, 'C' connect, 'D' data, ...)
//        5     1  zero
//        6     1  PID (0xF0 for plain text in 'D' frames)
//        7     1  zero
//        8    10  call from, NUL-padded
//       18    10  call to, NUL-padded
//       28     4  data length
//       32     4  user (0)
//       36     n  data
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

inline constexpr size_t kAgwHeaderSize = 36;
// Longest data accepted from a server. direwolf's longest frames (monitor
// texts, raw frames) are a few hundred bytes; a larger length means the
// stream is out of step or not AGW at all, and nothing is allocated for it.
inline constexpr uint32_t kAgwMaxData = 8192;
// A call field keeps a NUL at its end: at most 9 characters.
inline constexpr size_t kAgwMaxCall = 9;

struct AgwFrame {
  uint8_t port = 0;
  char kind = 0;
  uint8_t pid = 0;
  std::string callFrom;
  std::string callTo;
  std::string data;
  uint32_t user = 0;
  bool operator==(const AgwFrame&) const = default;
};

// The frame's bytes; calls longer than kAgwMaxCall are cut.
std::string encodeAgwFrame(const AgwFrame& frame);

// Turns a byte stream from the server into frames, in pieces of any size.
class AgwDecoder {
 public:
  // Appends the frames completed by bytes to out. False once the stream
  // cannot be AGW (a kind that is no letter, a data length over
  // kAgwMaxData); problem() then says why and every later feed fails.
  bool feed(std::string_view bytes, std::vector<AgwFrame>& out);
  const std::string& problem() const { return problem_; }
  void reset();

 private:
  std::string header_;
  AgwFrame frame_;
  uint32_t dataLength_ = 0;
  bool inData_ = false;
  std::string problem_;
};

}  // namespace kvt
