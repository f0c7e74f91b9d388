// The link to a KISS TNC, on a serial device (8 data bits, no parity, 1 stop
// bit at the port's speed) or over TCP: a SerialLink whose far end behaves as
// the command-mode TNC the station speaks to, played over the station's own
// AX.25 link (KissTnc).
//
// The link is open once its stream is (a KISS TNC answers nothing; a TCP
// connect goes on in the loop's wait, as the AGW link's does); the KISS
// parameters the "C" line gives go out then, the others are left as the TNC
// has them.
// The link's timers are deadlines of the one wait: the waiter serves the
// link at nextDeadline() and whenever bytes arrive, watched or not, so
// acknowledgements and retries run while the station reads nothing. A TNC
// that goes (TCP server gone, device unplugged) fails the link after the
// text that came before, and a connection under way ends with
// "*** DISCONNECTED" and a link loss (takeLinkLoss); the station reopens it
// as any port.
#pragma once

#include <optional>
#include <string>

#include "ax25/data_link.h"
#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/serial_link.h"
#include "tnc/kiss_tnc.h"
#include "tnc/played_link.h"

namespace kvt {

// Text for the station held before the link asks the other side to wait
// (RNR); it is let go again once the station has read half of it.
inline constexpr size_t kKissMaxText = 1 << 16;
// A write waiting for the link to take an upload gives up after this long
// without progress.
inline constexpr double kKissStallSeconds = 120;

// The data-link settings of a KISS port address.
LinkParams kissLinkParams(const KissOptions& options);
// The KISS parameter commands the port address gives (TXDELAY, PERSIST,
// SLOTTIME, TXTAIL, DUPLEX), in that order; empty when it gives none.
std::string kissParameterBytes(const PortAddress& address);

class KissLink : public PlayedLink {
 public:
  // tcp for KISSTCP, device for KISS (opened with the device path and speed).
  KissLink(ByteStream& tcp, ByteStream& device, const Clock& clock) : tcp_(tcp), device_(device), clock_(clock) {}
  ~KissLink() override { close(); }

  int open(const PortAddress& address, std::string& message) override;
  void close() override;
  bool isOpen() const override { return open_; }
  int write(std::string_view bytes) override;
  int pollFd() const override { return isOpen() && !failed_ ? stream_->pollFd() : -1; }
  bool keepsTime() const override { return isOpen() && !failed_; }
  double nextDeadline() const override;
  void serve() override { pump(); }
  bool setTransparent(bool on) override {
    if (tnc_) tnc_->setTransparent(on);
    return tnc_.has_value();
  }
  // While a TCP connect is under way (open() returned 0, isOpen() false).
  int openingFd(bool& writable) const override;

  // Why the link failed last, empty when it did not.
  const std::string& problem() const { return problem_; }
  const KissTnc* tnc() const { return tnc_ ? &*tnc_ : nullptr; }

 private:
  // The stream is connected: the TNC and its parameters.
  int begin(std::string& message);
  // Reads what the TNC sent, runs the timers and sends what is due.
  void pump() override;
  PlayedTnc* front() override { return tnc_ ? &*tnc_ : nullptr; }
  // Text read: a peer held while the station read nothing may go on.
  void textTaken() override;
  void flush();
  void fail(std::string why);

  ByteStream& tcp_;
  ByteStream& device_;
  const Clock& clock_;
  ByteStream* stream_ = nullptr;
  bool connecting_ = false;
  bool open_ = false;
  PortAddress address_;
  std::optional<KissTnc> tnc_;
  bool stationBusy_ = false;
  std::string problem_;
};

}  // namespace kvt
