// The real link to the TNC: a termios serial device or a TCP connection.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/fd_write.h"
#include "platform/serial_link.h"
#include "platform/tcp_connect.h"

namespace kvt {
namespace {

// Bytes taken from the kernel at a time; the rest waits there.
constexpr size_t kBlockSize = 16384;

speed_t speedConstant(int bps) {
  switch (bps) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    default: return B0;
  }
}

std::string why(int errnoValue) { return std::strerror(errnoValue); }

class SystemLink : public SerialLink {
 public:
  ~SystemLink() override { close(); }

  int open(const PortAddress& address, std::string& message) override {
    message.clear();
    // A connect under way to the same place: moved on, never waited for.
    if (connect_.working() && address.kind == PortAddress::Kind::Tcp && address.host == tcpHost_ &&
        address.tcpPort == tcpPort_) {
      return continueTcp(message);
    }
    close();
    return address.kind == PortAddress::Kind::Tcp ? openTcp(address, message) : openSerial(address, message);
  }

  int openingFd(bool& writable) const override { return connect_.pollFd(writable); }

  void close() override {
    connect_.cancel();
    if (fd_ >= 0) {
      if (!tcp_) ::ioctl(fd_, TIOCNXCL);
      ::close(fd_);
    }
    fd_ = -1;
    taken_ = 0;
    size_ = 0;
    ended_ = false;
  }

  bool isOpen() const override { return fd_ >= 0; }
  int pollFd() const override { return fd_; }

  int write(std::string_view bytes) override { return writeAllOrFail(fd_, bytes, tcp_); }

  int available(size_t& count) override {
    count = 0;
    if (fd_ < 0) return kErrDeviceIo;
    if (taken_ == size_) fill();
    count = size_ - taken_;
    // Bytes that arrived before the end are handed out first; only then does
    // the caller learn that the device is gone, so nothing is lost.
    if (count == 0 && ended_) return kErrDeviceIo;
    return kOk;
  }

  int readByte(uint8_t& byte) override {
    if (fd_ < 0) return kErrDeviceIo;
    if (taken_ == size_) fill();
    if (taken_ == size_) return kErrDeviceIo;
    byte = static_cast<uint8_t>(buffer_[taken_++]);
    return kOk;
  }

  int peek(std::string_view& waiting) override {
    waiting = {};
    if (fd_ < 0) return kErrDeviceIo;
    if (taken_ == size_) fill();
    waiting = std::string_view(buffer_.data() + taken_, size_ - taken_);
    if (waiting.empty() && ended_) return kErrDeviceIo;
    return kOk;
  }

  void consume(size_t n) override { taken_ += std::min(n, size_ - taken_); }

 private:
  // Takes one block of what the kernel holds, once the last block has been
  // handed out; notes a device that hung up (pty master closed, TCP peer
  // gone, adapter unplugged). One read a block: nothing is asked or moved
  // per byte.
  void fill() {
    taken_ = 0;
    size_ = 0;
    if (ended_) return;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n > 0) {
        size_ = static_cast<size_t>(n);
        return;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      // A raw tty reads 0 when nothing waits, and also once it is hung up:
      // only the hang-up is an end.
      if (n == 0 && !tcp_ && !hungUp()) return;
      ended_ = true;  // 0: end of data; EIO and the like: the device failed
      return;
    }
  }

  bool hungUp() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  int openSerial(const PortAddress& address, std::string& message) {
    const std::string& dev = address.device;
    const int fd = ::open(dev.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      message = e == EBUSY ? "the TNC port " + dev + " is in use by another program"
                           : "cannot open the TNC port " + dev + ": " + why(e);
      return e == ENOENT ? kErrFileNotFound : errorFromErrno(e);
    }
    auto refuse = [&](int err, const std::string& text) {
      ::close(fd);
      message = text;
      return err;
    };
    // Exclusive use: a lock every copy of this program honours, and the
    // tty's own exclusive mode for other programs.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return refuse(kErrDeviceUnavailable, "the TNC port " + dev + " is in use by another program");
      return refuse(errorFromErrno(errno), "cannot lock the TNC port " + dev + ": " + why(errno));
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
      return refuse(kErrDeviceUnavailable, "cannot use " + dev + " as the TNC port: it is not a serial device (" +
                                               why(errno) + ")");
    }
    if (::ioctl(fd, TIOCEXCL) != 0)
      return refuse(kErrDeviceUnavailable, "cannot take the TNC port " + dev + " for exclusive use: " + why(errno));
    const speed_t speed = speedConstant(address.speed);
    if (speed == B0) return refuse(kErrInvalidArgument, "the TNC port cannot run at " + std::to_string(address.speed) + " bits/s");
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    switch (address.dataBits) {
      case 5: tio.c_cflag |= CS5; break;
      case 6: tio.c_cflag |= CS6; break;
      case 7: tio.c_cflag |= CS7; break;
      default: tio.c_cflag |= CS8; break;
    }
    switch (address.parity) {
      case 'E': tio.c_cflag |= PARENB; break;
      case 'O': tio.c_cflag |= PARENB | PARODD; break;
      case 'M': tio.c_cflag |= PARENB | PARODD | CMSPAR; break;  // parity bit always 1
      case 'S': tio.c_cflag |= PARENB | CMSPAR; break;           // parity bit always 0
      default: break;
    }
    // 1.5 stop bits is what the hardware gives for "2" with 5 data bits.
    if (address.stopBits > 1) tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
      return refuse(errorFromErrno(errno), "cannot set up the TNC port " + dev + ": " + why(errno));
    fd_ = fd;
    tcp_ = false;
    return kOk;
  }

  // Starts the connect; the link is open once it is done (0 with isOpen()
  // false meanwhile: the loop calls open() again when its descriptor moves).
  int openTcp(const PortAddress& address, std::string& message) {
    tcpHost_ = address.host;
    tcpPort_ = address.tcpPort;
    connect_.start(address.host, address.tcpPort, "the TNC");
    return continueTcp(message);
  }

  int continueTcp(std::string& message) {
    int fd = -1;
    int err = kOk;
    switch (connect_.step(fd, err, message)) {
      case TcpConnect::State::Done:
        fd_ = fd;
        tcp_ = true;
        return kOk;
      case TcpConnect::State::Failed:
        return err;
      default:
        return kOk;
    }
  }

  int fd_ = -1;
  bool tcp_ = false;
  TcpConnect connect_;
  std::string tcpHost_;
  int tcpPort_ = 0;
  bool ended_ = false;
  std::array<char, kBlockSize> buffer_{};
  size_t size_ = 0;   // bytes of the block in buffer_
  size_t taken_ = 0;  // of them, handed out
};

}  // namespace

std::unique_ptr<SerialLink> makeSystemLink() { return std::make_unique<SystemLink>(); }

}  // namespace kvt
