/*
 * Plays a network peer from memory: open reports the preset result, write collects bytes in
 * written and read hands out incoming.
 */
#include "platform/fake_stream.h"

#include "platform/errors.h"

namespace kvt {

int FakeStream::open(const std::string& h, int p, std::string& message) {
  ++opens;
  host = h;
  port = p;
  message = openMessage;
  open_ = openResult == kOk;
  return openResult;
}

int FakeStream::write(std::string_view bytes) {
  if (!open_) return kErrBadFileNumber;
  if (writeResult != kOk) return writeResult;
  written.append(bytes);
  if (onWrite) onWrite(bytes);
  return kOk;
}

int FakeStream::read(std::string& into, size_t max) {
  if (!open_) return kErrDeviceIo;
  const size_t n = std::min(max, incoming.size());
  into.append(incoming, 0, n);
  incoming.erase(0, n);
  // The end shows only once incoming is empty: 5 bytes read with max 3 give 3, then 2, then the
  // error.
  if (n == 0 && ended) return kErrDeviceIo;
  return kOk;
}

void FakeStream::waitReadable(double seconds) {
  if (onWait) onWait(seconds);
}

}  // namespace kvt
