/*
 * Carries bytes between a KISS stream and the KissTnc that plays the station's modem. open() picks
 * the stream and may need several calls while TCP connects; begin() then creates the TNC and sends
 * its parameters. From there pump() feeds received bytes to the TNC, runs its timers and sends
 * what it produced, while write() takes the station's bytes and pumps by itself when an upload
 * must wait. The first stream error on either path goes through fail(), after which the link still
 * counts as open but does no more work until close().
 */
#include "tnc/kiss_link.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ax25/kiss.h"
#include "platform/errors.h"

namespace kvt {

LinkParams kissLinkParams(const KissOptions& o) {
  LinkParams p;
  p.paclen = static_cast<size_t>(o.paclen);
  p.k = o.maxFrame;
  p.t1 = o.frack;
  p.n2 = o.retry;
  p.t2 = o.respTimeMs / 1000.0;
  // A CHECK of zero or less turns the idle timer off: an infinite deadline never falls due.
  p.t3 = o.check > 0 ? o.check : std::numeric_limits<double>::infinity();
  // Every connection is a call, in which the BBS is expected to talk: a
  // far end silent for a few round trips is polled, whatever CHECK says.
  p.quietT1s = 3;
  p.baud = o.baud;
  // A negative value means none was given and leaves the LinkParams default; 300 ms becomes 0.3.
  if (o.txDelayMs >= 0) p.txDelay = o.txDelayMs / 1000.0;
  return p;
}

std::string kissParameterBytes(const PortAddress& a) {
  const auto port = static_cast<uint8_t>(a.kissPort);
  std::string out;
  // A negative value means the setting was not given, so no command goes out and the TNC keeps its
  // own.
  auto put = [&](uint8_t command, int value) {
    if (value >= 0) out += kissEncode(port, command, std::string(1, static_cast<char>(value)));
  };
  // TXDELAY, SLOTTIME and TXTAIL go in 10 ms units.
  auto tens = [](int ms) { return ms < 0 ? -1 : (ms + 5) / 10; };
  put(kKissTxDelay, tens(a.kiss.txDelayMs));
  put(kKissPersist, a.kiss.persist);
  put(kKissSlotTime, tens(a.kiss.slotTimeMs));
  put(kKissTxTail, tens(a.kiss.txTailMs));
  put(kKissFullDuplex, a.kiss.duplex);
  return out;
}

int KissLink::open(const PortAddress& address, std::string& message) {
  message.clear();
  // Repeating the call with the same kind, host and port carries on the connect under way; any
  // other address drops it and starts afresh.
  if (connecting_ && stream_ != nullptr && address.kind == address_.kind && address.host == address_.host &&
      address.tcpPort == address_.tcpPort) {
    const int err = stream_->continueOpen(message);
    if (err != kOk) {
      close();
      return err;
    }
    if (stream_->opening()) return kOk;  // still connecting: not open yet
    return begin(message);
  }
  close();
  address_ = address;
  const bool tcp = address.kind == PortAddress::Kind::KissTcp;
  ByteStream& s = tcp ? tcp_ : device_;
  const int err = tcp ? s.startOpen(address.host, address.tcpPort, message) : s.open(address.device, address.speed, message);
  if (err != kOk) return err;
  // Set only once the open has succeeded, so after a failure there is no stream for close() or
  // openingFd() to touch.
  stream_ = &s;
  if (s.opening()) {
    connecting_ = true;
    return kOk;
  }
  return begin(message);
}

// Needs stream_ and address_ set. On any error it closes the link again, and open_ is set last, so
// isOpen() is never true for a half-made link.
int KissLink::begin(std::string& message) {
  connecting_ = false;
  Ax25Address mine;
  if (!parseAddress(address_.myCall, mine)) {
    message = "\"" + address_.myCall + "\" is no call a KISS port can connect with";
    close();
    return kErrInvalidArgument;
  }
  tnc_.emplace(mine, kissLinkParams(address_.kiss), static_cast<uint8_t>(address_.kissPort));
  tnc_->start();
  const std::string parameters = kissParameterBytes(address_);
  if (!parameters.empty()) {
    if (const int sent = stream_->write(parameters); sent != kOk) {
      message = "cannot write to the KISS TNC at " + portPlace(address_) + ": " + errorText(sent);
      close();
      return sent;
    }
  }
  open_ = true;
  return kOk;
}

int KissLink::openingFd(bool& writable) const {
  writable = false;
  return connecting_ && stream_ != nullptr ? stream_->openingFd(writable) : -1;
}

// Leaves problem_ alone, so the reason for a failure can still be read after closing.
void KissLink::close() {
  if (stream_ != nullptr) stream_->close();
  stream_ = nullptr;
  connecting_ = false;
  open_ = false;
  tnc_.reset();
  forgetText();
  stationBusy_ = false;
  failed_ = false;
}

double KissLink::nextDeadline() const {
  return keepsTime() ? tnc_->nextDeadline() : std::numeric_limits<double>::infinity();
}

void KissLink::fail(std::string why) {
  if (failed_) return;
  // Set before anything else, so the first reason stands and flush() and pump() stop at once. The
  // TNC is told before gather() so that its disconnect report follows the text already received.
  failed_ = true;
  problem_ = std::move(why);
  tnc_->lost();
  gather();
  stream_->close();
}

void KissLink::flush() {
  if (!tnc_ || failed_) return;
  const std::string bytes = tnc_->takeBytes();
  if (!bytes.empty() && stream_->write(bytes) != kOk) fail("cannot write to the KISS TNC at " + portPlace(address_));
}

void KissLink::pump() {
  if (!tnc_ || failed_) return;
  for (;;) {
    std::string chunk;
    const int err = stream_->read(chunk, 4096);
    // A read can return bytes together with an error, so these are used before the error ends the
    // link.
    if (!chunk.empty()) tnc_->kissBytes(chunk, clock_.monotonic());
    if (err != kOk) {
      gather();
      fail("the KISS TNC at " + portPlace(address_) + " is gone");
      return;
    }
    if (chunk.empty()) break;
  }
  // The timers run after all waiting input, so an acknowledgement already received can stop a
  // needless retry.
  tnc_->tick(clock_.monotonic());
  const bool busy = unread() >= kKissMaxText;
  if (busy && !stationBusy_) tnc_->setStationBusy(true, clock_.monotonic());
  // Once set, busy stays until textTaken() finds less than half the limit unread: it starts at
  // 65536 bytes and ends below 32768, so the peer is not stopped and released at every read.
  stationBusy_ = stationBusy_ || busy;
  gather();
  flush();
}

void KissLink::textTaken() {
  if (stationBusy_ && !failed_ && unread() < kKissMaxText / 2) {
    stationBusy_ = false;
    tnc_->setStationBusy(false, clock_.monotonic());
    flush();
  }
}

int KissLink::write(std::string_view bytes) {
  if (!isOpen()) return kErrBadFileNumber;
  if (failed_) return kErrDeviceIo;
  tnc_->write(bytes, clock_.monotonic());
  gather();
  flush();
  // An upload waits here while a full frame is held, as the link takes a
  // window's worth at a time; less stays held and joins what comes next.
  const size_t full = static_cast<size_t>(address_.kiss.paclen);
  size_t held = tnc_->heldBytes();
  double progressAt = clock_.monotonic();
  // With a paclen of 256, 300 held bytes wait here and 200 return at once.
  while (held >= full && !failed_) {
    const double now = clock_.monotonic();
    if (now - progressAt > kKissStallSeconds) return kErrDeviceTimeout;
    const double wait = std::min(tnc_->nextDeadline(), progressAt + kKissStallSeconds) - now;
    // A deadline already past still waits 10 ms, which keeps the loop from spinning; a distant one
    // is cut to a second.
    stream_->waitReadable(std::clamp(wait, 0.01, 1.0));
    pump();
    // Only a fall in held bytes restarts the stall time, so a slow upload may take far longer than
    // the limit as long as it moves.
    if (tnc_->heldBytes() < held) progressAt = clock_.monotonic();
    held = tnc_->heldBytes();
  }
  return failed_ ? kErrDeviceIo : kOk;
}

}  // namespace kvt
