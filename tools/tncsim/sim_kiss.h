// KISS framing between the simulated KISS TNC and the station (KISS, K3MC and
// KA9Q, sections 2-4): FEND (C0) ends every frame and starts the next, FEND
// in the data is sent as FESC TFEND (DB DC), FESC as FESC TFESC (DB DD). The
// first byte of a frame is the type: port in the high nibble, command in the
// low (0 = data frame; 1-6 = TXDELAY, P, SlotTime, TXtail, FullDuplex,
// SetHardware; FF = return).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tncsim {

struct KissFrame {
  uint8_t port = 0;
  uint8_t command = 0;  // 0x0F with port 0x0F: the FF "return" byte
  std::string data;
};

// FEND type data FEND, data escaped.
std::string encodeKiss(uint8_t port, uint8_t command, std::string_view data);

// Frames out of a byte stream. Two FENDs in a row make no frame; FESC followed
// by anything but TFEND/TFESC is dropped and the frame goes on; a frame longer
// than maxFrame is dropped whole.
class KissDecoder {
 public:
  explicit KissDecoder(size_t maxFrame = 4096) : max_(maxFrame) {}
  std::vector<KissFrame> feed(std::string_view bytes);
  void reset();

 private:
  size_t max_;
  std::string buf_;
  bool escaped_ = false;
  bool overflow_ = false;
};

}  // namespace tncsim
