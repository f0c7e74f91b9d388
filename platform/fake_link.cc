/*
 * Plays the TNC from memory: feed queues bytes in incoming_, the station's reads move head_
 * through them, and writes pile up in written_. The failure switches are tested before data moves.
 */
#include "platform/fake_link.h"

#include <algorithm>

#include "platform/errors.h"

namespace kvt {

int FakeLink::open(const PortAddress& address, std::string& message) {
  ++openCount;
  lastAddress = address;
  if (openError != 0) {
    message = openMessage.empty() ? "cannot open the fake TNC" : openMessage;
    return openError;
  }
  open_ = true;
  return kOk;
}

int FakeLink::write(std::string_view bytes) {
  if (!open_) return kErrBadFileNumber;
  if (writeError != 0) return writeError;
  written_.append(bytes);
  if (onWrite) onWrite(bytes);
  return kOk;
}

int FakeLink::available(size_t& count) {
  count = 0;
  if (!open_ || readFails) return kErrDeviceIo;
  count = incoming_.size() - head_;
  // One byte is promised without calling endless, so asking does not use up a byte.
  if (count == 0 && endless) count = 1;
  return kOk;
}

int FakeLink::readByte(uint8_t& byte) {
  if (!open_ || readFails) return kErrDeviceIo;
  if (!hasIncoming() && endless) {
    byte = static_cast<uint8_t>(endless());
    return kOk;
  }
  if (!hasIncoming()) return kErrDeviceIo;
  byte = static_cast<uint8_t>(incoming_[head_]);
  consume(1);
  return kOk;
}

void FakeLink::feed(std::string_view bytes) {
  // Read bytes are cut off once they are at least as many as the rest: with 10 held, at head_ 5
  // but not at 4. The move then never costs more than what was read.
  if (head_ > 0 && head_ >= incoming_.size() - head_) {
    incoming_.erase(0, head_);
    head_ = 0;
  }
  incoming_.append(bytes);
}

int FakeLink::peek(std::string_view& waiting) {
  waiting = {};
  if (!open_ || readFails) return kErrDeviceIo;
  // A flooded channel shows one byte at a time, made when it is asked for.
  if (!hasIncoming() && endless) {
    // Stored, so that the view has something to point at and the byte stays until consume takes
    // it.
    incoming_.push_back(endless());
  }
  waiting = std::string_view(incoming_).substr(head_);
  return kOk;
}

void FakeLink::consume(size_t n) {
  head_ += std::min(n, incoming_.size() - head_);
  if (head_ == incoming_.size()) {
    incoming_.clear();
    head_ = 0;
  }
}

std::string FakeLink::takeWritten() {
  std::string out = written_.substr(taken_);
  taken_ = written_.size();
  return out;
}

}  // namespace kvt
