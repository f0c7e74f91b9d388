// The framing of one compressed message in FBB's forwarding protocol:
//
//   SOH n title NUL offset NUL       n = the bytes after it (title, offset
//                                    as "%6u", the two NULs)
//   STX n data                       n data bytes, 1..256 (0 stands for
//                                    256); the sender sends 250 a block
//   ...
//   EOT c                            c: the data bytes' sum plus c is 0
//                                    modulo 256
//
// The data is the compressed stream (fbb/compressed_stream.h). From an
// offset above 0 (resume) the first block holds the stream's 6 header bytes
// (CRC16 and length) and the following ones the stream from that offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvt {

inline constexpr char kSoh = 0x01;
inline constexpr char kStx = 0x02;
inline constexpr char kEot = 0x04;
inline constexpr size_t kBlockData = 250;

// The frames of `stream` sent from `offset` (0: all of it).
std::string frameMessage(std::string_view title, std::string_view stream, uint32_t offset = 0);

// Reads one framed message byte by byte. Bounded: a title within the
// header's 255 bytes and at most `limit` data bytes.
class BlockReader {
 public:
  enum class State : uint8_t { kReading, kDone, kFailed };
  enum class Fault : uint8_t { kNone, kNotSoh, kBadHeader, kNotStxEot, kTooLong, kChecksum };

  explicit BlockReader(size_t limit) : limit_(limit) {}

  // Takes bytes until the message is done or failed; returns how many it
  // took (the rest belongs to what follows the message).
  size_t feed(std::string_view bytes);

  State state() const { return state_; }
  Fault fault() const { return fault_; }
  bool headerSeen() const { return step_ > Step::kHeader; }
  const std::string& title() const { return title_; }
  uint32_t offset() const { return offset_; }
  // The data bytes so far (all of them once done).
  const std::string& data() const { return data_; }

 private:
  enum class Step : uint8_t { kStart, kHeaderLength, kHeader, kKind, kBlockLength, kBlock, kChecksum, kEnd };

  void take(uint8_t b);
  void fail(Fault f);
  bool parseHeader();

  size_t limit_;
  State state_ = State::kReading;
  Fault fault_ = Fault::kNone;
  Step step_ = Step::kStart;
  size_t want_ = 0;  // bytes left of the header or block
  std::string header_;
  std::string title_;
  uint32_t offset_ = 0;
  std::string data_;
  uint8_t sum_ = 0;
};

const char* blockFaultName(BlockReader::Fault f);

}  // namespace kvt
