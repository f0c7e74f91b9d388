// A byte stream over a serial device: the device path and speed in place of
// host and port, 8 data bits, no parity, 1 stop bit, held for exclusive use
// as the TNC port is (the system link opens it).
#include <poll.h>

#include <cerrno>
#include <cmath>

#include "platform/byte_stream.h"
#include "platform/errors.h"
#include "platform/serial_link.h"

namespace kvt {
namespace {

class SerialStream : public ByteStream {
 public:
  SerialStream() : link_(makeSystemLink()) {}

  int open(const std::string& device, int speed, std::string& message) override {
    PortAddress a;
    a.kind = PortAddress::Kind::Serial;
    a.device = device;
    a.speed = speed;
    a.parity = 'N';
    a.dataBits = 8;
    a.stopBits = 1;
    return link_->open(a, message);
  }
  void close() override { link_->close(); }
  bool isOpen() const override { return link_->isOpen(); }
  int write(std::string_view bytes) override { return link_->write(bytes); }

  int read(std::string& into, size_t max) override {
    while (max > 0) {
      std::string_view waiting;
      const int err = link_->peek(waiting);
      if (err != kOk) return kErrDeviceIo;
      if (waiting.empty()) return kOk;
      const size_t n = std::min(max, waiting.size());
      into.append(waiting.substr(0, n));
      link_->consume(n);
      max -= n;
    }
    return kOk;
  }

  void waitReadable(double seconds) override {
    const int fd = link_->pollFd();
    if (fd < 0 || seconds <= 0) return;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, static_cast<int>(std::ceil(seconds * 1000.0))) < 0 && errno == EINTR) {
    }
  }

  int pollFd() const override { return link_->pollFd(); }

 private:
  std::unique_ptr<SerialLink> link_;
};

}  // namespace

std::unique_ptr<ByteStream> makeSerialStream() { return std::make_unique<SerialStream>(); }

}  // namespace kvt
