/*
 * Runs the AGW connection as a state machine: repeated calls of open() move it from connecting
 * through registering to open, and close() or a failed step takes it back to closed. Once
 * connected, pump() carries the server's bytes through the decoder into the TNC, and flush() sends
 * the frames the TNC has queued. A failure seen by pump() is latched in failed_ and stops further
 * reading until close().
 */
#include "tnc/agw_link.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/errors.h"

namespace kvt {
namespace {

// A different call or radio port also counts as another server, so open() drops an attempt under
// way and starts over.
bool sameServer(const PortAddress& a, const PortAddress& b) {
  return a.host == b.host && a.tcpPort == b.tcpPort && a.radioPort == b.radioPort && a.myCall == b.myCall;
}

}  // namespace

int AgwLink::openingFd(bool& writable) const {
  writable = false;
  if (state_ == State::Connecting) return stream_.openingFd(writable);
  if (state_ == State::Registering) return stream_.pollFd();
  return -1;
}

int AgwLink::beginRegistration(std::string& message) {
  tnc_.emplace(address_.myCall, address_.radioPort);
  tnc_->start();
  state_ = State::Registering;
  registerDeadline_ = clock_.monotonic() + kAgwRegisterSeconds;
  const int sent = flush();
  if (sent != kOk) {
    message = "cannot write to the AGW server at " + portPlace(address_) + ": " + errorText(sent);
    close();
    return sent;
  }
  // The state is Registering by now, so this enters open()'s second branch and cannot come back
  // here.
  return open(address_, message);  // the answer may be there already
}

int AgwLink::open(const PortAddress& address, std::string& message) {
  message.clear();
  if (state_ == State::Connecting && sameServer(address, address_)) {
    const int err = stream_.continueOpen(message);
    if (err != kOk) {
      close();
      return err;
    }
    if (stream_.opening()) return kOk;  // still connecting: not open yet
    return beginRegistration(message);
  }
  if (state_ == State::Registering && sameServer(address, address_)) {
    pump();
    if (failed_) {
      message = problem_;
      close();
      return kErrDeviceIo;
    }
    if (tnc_->registration() == AgwTnc::Registration::Done) {
      state_ = State::Open;
      return kOk;
    }
    if (tnc_->registration() == AgwTnc::Registration::Refused) {
      message = "the AGW server at " + portPlace(address_) + " refused to register " + address_.myCall +
                " (another program has registered that call)";
      close();
      return kErrDeviceUnavailable;
    }
    // Tested after pump(), so an answer that has arrived by the deadline still wins.
    if (clock_.monotonic() >= registerDeadline_) {
      // The notice row is short: what happened first, the likely cause last.
      message = "no answer to " + address_.myCall + "'s registration at " + portPlace(address_) + " within " +
                std::to_string(static_cast<int>(kAgwRegisterSeconds)) +
                " seconds (direwolf serves three programs at most)";
      close();
      return kErrDeviceTimeout;
    }
    return kOk;  // still waiting: not open yet
  }
  // Reached from Closed, from Open, or when the address changed during an attempt: whatever was
  // there is dropped first.
  close();
  address_ = address;
  const int err = stream_.startOpen(address.host, address.tcpPort, message);
  if (err != kOk) {
    close();
    return err;
  }
  if (stream_.opening()) {
    state_ = State::Connecting;
    return kOk;
  }
  return beginRegistration(message);
}

// problem_ is left in place, so problem() can still give the reason after the link is closed.
void AgwLink::close() {
  stream_.close();
  state_ = State::Closed;
  tnc_.reset();
  decoder_.reset();
  forgetText();
  failed_ = false;
}

// The first reason stays: a write that fails after the server closed must not replace it.
void AgwLink::fail(std::string why) {
  if (failed_) return;
  failed_ = true;
  problem_ = std::move(why);
}

// takeFrames() empties the queue, so frames whose write fails are not sent again.
int AgwLink::flush() {
  if (!tnc_) return kOk;
  std::string bytes;
  for (const AgwFrame& f : tnc_->takeFrames()) bytes += encodeAgwFrame(f);
  return bytes.empty() ? kOk : stream_.write(bytes);
}

void AgwLink::pump() {
  if (!tnc_ || failed_) return;
  tnc_->tick(clock_.monotonic());
  std::vector<AgwFrame> frames;
  while (unread() < kAgwMaxText) {
    std::string chunk;
    const int err = stream_.read(chunk, 4096);
    // The bytes are decoded before err is looked at, so data returned along with an error is not
    // lost.
    if (!chunk.empty() && !decoder_.feed(chunk, frames)) {
      fail(decoder_.problem());
      break;
    }
    if (err != kOk) {
      fail("the AGW server at " + portPlace(address_) + " closed the connection");
      break;
    }
    if (chunk.empty()) break;
    for (const AgwFrame& f : frames) tnc_->serverFrame(f);
    frames.clear();
    gather();
  }
  // After a break, the frames completed before the failure are still delivered, so their text
  // reaches the station.
  for (const AgwFrame& f : frames) tnc_->serverFrame(f);
  gather();
  if (flush() != kOk) fail("cannot write to the AGW server at " + portPlace(address_));
}

int AgwLink::write(std::string_view bytes) {
  if (state_ != State::Open) return kErrBadFileNumber;
  tnc_->stationBytes(bytes);
  int err = flush();
  if (err != kOk) return err;
  // An upload waits here while a full packet is held and the server has a
  // few frames still to send, so it is not handed a whole file at once (and
  // the station's pauses between lines keep their meaning). Less than a
  // packet stays held: lines written meanwhile join it, and it goes out in
  // full packets when the server has room.
  size_t held = tnc_->heldBytes();
  double progressAt = clock_.monotonic();
  while (held >= kAgwMaxPacket && !failed_) {
    const double now = clock_.monotonic();
    if (now - progressAt > kAgwStallSeconds) return kErrDeviceTimeout;
    const double wait = std::min(tnc_->nextDeadline(), progressAt + kAgwStallSeconds) - now;
    // A deadline already reached gives zero or less; the floor makes every wait at least 10 ms.
    stream_.waitReadable(std::max(wait, 0.01));
    pump();
    // Only a shrinking backlog restarts the stall timer; other traffic from the server does not.
    if (tnc_->heldBytes() < held) progressAt = clock_.monotonic();
    held = tnc_->heldBytes();
  }
  return failed_ ? kErrDeviceIo : kOk;
}

// With unread text at its limit pump() reads nothing, so the answer with the count could not come
// in anyway.
bool AgwLink::keepsTime() const {
  return state_ == State::Open && !failed_ && tnc_->heldBytes() > 0 && unread() < kAgwMaxText;
}

double AgwLink::nextDeadline() const {
  return keepsTime() ? tnc_->nextDeadline() : std::numeric_limits<double>::infinity();
}

}  // namespace kvt
