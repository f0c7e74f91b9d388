// KISS framing between the host and a KISS TNC.
//
// Wire format (KISS, "Frame structure"): FEND, one type byte, the data with
// FEND sent as FESC TFEND and FESC as FESC TFESC, FEND. The type byte holds
// the TNC port in its high nibble and the command in its low nibble
// (0 data, 1 TXDELAY, 2 P, 3 SlotTime, 4 TXtail, 5 FullDuplex, 6 SetHardware);
// 0xFF (Return) stands alone. Data frames carry one AX.25 frame without FCS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace kvt {

inline constexpr uint8_t kFend = 0xC0;
inline constexpr uint8_t kFesc = 0xDB;
inline constexpr uint8_t kTfend = 0xDC;
inline constexpr uint8_t kTfesc = 0xDD;

// The largest frame the decoder keeps (unescaped, type byte excluded): an
// AX.25 frame with 8 digipeaters and a 256-byte field is 330 bytes; this
// leaves room for TNCs that allow longer fields.
inline constexpr size_t kKissMaxFrame = 2048;

enum KissCommand : uint8_t {
  kKissData = 0,
  kKissTxDelay = 1,
  kKissPersist = 2,
  kKissSlotTime = 3,
  kKissTxTail = 4,
  kKissFullDuplex = 5,
  kKissSetHardware = 6,
  kKissReturn = 0xFF,
};

// One frame from the TNC. `port` is the high nibble of the type byte and
// `command` its low nibble, except for Return (type 0xFF): port 0, command
// kKissReturn. The caller ignores what is not data for its own port.
struct KissFrame {
  uint8_t port = 0;
  uint8_t command = 0;
  std::string data;
};

// Encodes one frame: FEND, type byte (port<<4 | command), escaped data, FEND.
// For command kKissReturn the type byte is 0xFF whatever the port.
std::string kissEncode(uint8_t port, uint8_t command, std::string_view data);

// Splits the byte stream from the TNC into frames. Bounded by bytes: at most
// one frame in the making (kKissMaxFrame bytes; a longer one is dropped
// whole, up to its closing FEND) plus the frames finished and not yet taken,
// kMaxQueuedBytes in all with each frame's own cost, however short the
// frames (one read of a burst of short frames holds many). A frame finished
// while the caller has left that much untaken is dropped; every drop is
// counted, so the caller can say so.
class KissDecoder {
 public:
  // Memory a frame waiting to be taken costs beyond its bytes.
  static constexpr size_t kFrameCost = sizeof(std::string);
  // Sixteen frames of the largest size; thousands of short ones.
  static constexpr size_t kMaxQueuedBytes = 16 * (kKissMaxFrame + 1 + kFrameCost);

  void feed(std::string_view bytes);
  // Frames in order. FEND FEND is no frame; a FESC followed by anything but
  // TFEND/TFESC is dropped (both bytes) and the frame goes on. Bytes before
  // the first FEND are line noise and are dropped.
  bool next(KissFrame& out);

  size_t framesDropped() const { return tooLong_ + notTaken_; }
  size_t framesTooLong() const { return tooLong_; }
  size_t framesNotTaken() const { return notTaken_; }  // the caller left too much waiting
  size_t queuedBytes() const { return queuedBytes_; }  // frames waiting, with their cost

 private:
  void finish();

  std::string current_;     // the frame in the making, type byte first
  bool started_ = false;    // a FEND has been seen
  bool escape_ = false;     // the last byte was FESC
  bool overflow_ = false;   // the current frame went over kKissMaxFrame
  std::deque<std::string> queued_;
  size_t queuedBytes_ = 0;
  size_t tooLong_ = 0;
  size_t notTaken_ = 0;
};

}  // namespace kvt
