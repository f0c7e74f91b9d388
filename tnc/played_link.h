// The read side every link that plays a TNC shares (the AGW and KISS
// links): the text the played TNC wrote for the station, held until the
// station reads it, handed out byte by byte or as a view; what came before
// a failure is handed out first, then the failure. The link's own notes for
// the station's log and its certain link losses come from the played TNC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/serial_link.h"
#include "tnc/played_tnc.h"

namespace kvt {

class PlayedLink : public SerialLink {
 public:
  int available(size_t& count) override;
  int readByte(uint8_t& byte) override;
  int peek(std::string_view& waiting) override;
  void consume(size_t n) override;
  bool takeLinkLoss() override;
  std::string takeNote() override;

 protected:
  // Reads what the far end sent and runs it through the played TNC.
  virtual void pump() = 0;
  // The played TNC, null while there is none.
  virtual PlayedTnc* front() = 0;
  // The station took text (a link may let a peer it held go on).
  virtual void textTaken() {}

  // Takes the played TNC's text (and notes) into the text for the station.
  void gather();
  size_t unread() const { return text_.size() - taken_; }
  void forgetText();

  std::string text_;
  bool failed_ = false;

 private:
  void compact();

  size_t taken_ = 0;
  std::deque<std::string> notes_;
};

}  // namespace kvt
