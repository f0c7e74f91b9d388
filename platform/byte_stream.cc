/*
 * Carries bytes over one TCP connection, made either in a single bounded wait or step by step from
 * a poll loop. Both ways end with the connected descriptor in fd_, which reading, writing and
 * waiting then use. Until then a stepwise attempt lives in connect_ alone. Both ways of opening
 * call close() first, which drops an attempt as well as a finished connection.
 */
#include "platform/byte_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "platform/errors.h"
#include "platform/fd_write.h"
#include "platform/tcp_connect.h"

namespace kvt {
namespace {

class TcpStream : public ByteStream {
 public:
  explicit TcpStream(std::string what) : what_(std::move(what)) {}
  ~TcpStream() override { close(); }

  int open(const std::string& host, int port, std::string& message) override {
    close();
    return connect_.connectNow(host, port, kTcpConnectTimeoutMs, what_, fd_, message);
  }

  int startOpen(const std::string& host, int port, std::string& message) override {
    close();
    connect_.start(host, port, what_);
    return continueOpen(message);
  }

  int continueOpen(std::string& message) override {
    message.clear();
    // With no attempt under way this repeats the outcome: 0 when connected, an error when closed
    // or already failed.
    if (!connect_.working()) return isOpen() ? kOk : kErrDeviceIo;
    int fd = -1;
    int err = kOk;
    const TcpConnect::State s = connect_.step(fd, err, message);
    // fd_ changes only on Done, so isOpen() stays false during the steps that also return 0.
    if (s == TcpConnect::State::Done) fd_ = fd;
    return s == TcpConnect::State::Failed ? err : kOk;
  }

  bool opening() const override { return connect_.working(); }
  int openingFd(bool& writable) const override { return connect_.pollFd(writable); }

  void close() override {
    connect_.cancel();
    if (fd_ >= 0) ::close(fd_);
    // Makes a second close, such as the destructor's, do nothing.
    fd_ = -1;
  }

  bool isOpen() const override { return fd_ >= 0; }
  int pollFd() const override { return fd_; }

  int write(std::string_view bytes) override { return writeAllOrFail(fd_, bytes, true); }

  int read(std::string& into, size_t max) override {
    if (fd_ < 0) return kErrDeviceIo;
    char chunk[4096];
    while (max > 0) {
      // No flag asks recv not to wait, so returning at once when nothing is there rests on a
      // non-blocking descriptor. A max of 5000 is read as up to 4096 bytes, then the rest.
      const ssize_t n = ::recv(fd_, chunk, std::min(max, sizeof chunk), 0);
      if (n > 0) {
        into.append(chunk, static_cast<size_t>(n));
        max -= static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kOk;
      // Bytes appended before the failure stay in the caller's string.
      return kErrDeviceIo;  // 0: the peer closed; anything else: the connection failed
    }
    return kOk;
  }

  void waitReadable(double seconds) override {
    if (fd_ < 0 || seconds <= 0) return;
    pollfd p{fd_, POLLIN, 0};
    // Rounded up, so a wait of 0.2 ms becomes 1 ms and not a poll that returns at once.
    while (::poll(&p, 1, static_cast<int>(std::ceil(seconds * 1000.0))) < 0 && errno == EINTR) {
    }
  }

 private:
  std::string what_;
  int fd_ = -1;
  TcpConnect connect_;
};

}  // namespace

std::unique_ptr<ByteStream> makeTcpStream(std::string what) { return std::make_unique<TcpStream>(std::move(what)); }

}  // namespace kvt
