#include "platform/fake_link.h"

#include "platform/errors.h"

namespace kvt {

int FakeLink::open(const PortSpec& spec, std::string& message) {
  ++openCount;
  lastSpec = spec;
  if (openError != 0) {
    message = "cannot open the fake TNC";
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
  count = incoming_.size();
  if (count == 0 && endless) count = 1;
  return kOk;
}

int FakeLink::readByte(uint8_t& byte) {
  if (!open_ || readFails) return kErrDeviceIo;
  if (incoming_.empty() && endless) {
    byte = static_cast<uint8_t>(endless());
    return kOk;
  }
  if (incoming_.empty()) return kErrDeviceIo;
  byte = static_cast<uint8_t>(incoming_.front());
  incoming_.pop_front();
  return kOk;
}

std::string FakeLink::takeWritten() {
  std::string out = written_.substr(taken_);
  taken_ = written_.size();
  return out;
}

}  // namespace kvt
