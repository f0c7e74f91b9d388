// A TCP listener on 127.0.0.1 at a free port, for tests of connects. With
// unanswered(), it plays a host that never answers: one connection fills
// its backlog of none, and the kernel drops every later attempt unanswered.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvt {

class LoopbackListener {
 public:
  // port() is 0 when the listener could not be set up.
  explicit LoopbackListener(int backlog = 1) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    addr_.sin_family = AF_INET;
    addr_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr_;
    if (fd_ < 0 || ::bind(fd_, address(), sizeof addr_) != 0 || ::listen(fd_, backlog) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr_), &len) != 0)
      addr_.sin_port = 0;
  }
  // A listener whose backlog is full: connects to it get no answer.
  static LoopbackListener unanswered() {
    LoopbackListener l(0);
    l.filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (l.filler_ < 0 || ::connect(l.filler_, l.address(), sizeof l.addr_) != 0) l.addr_.sin_port = 0;
    return l;
  }
  LoopbackListener(LoopbackListener&& other) noexcept
      : fd_(other.fd_), filler_(other.filler_), addr_(other.addr_) {
    other.fd_ = other.filler_ = -1;
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  LoopbackListener& operator=(LoopbackListener&&) = delete;
  ~LoopbackListener() { close(); }

  int fd() const { return fd_; }
  int port() const { return ntohs(addr_.sin_port); }
  // Stops listening (the port is then one nobody listens on, for a while).
  void close() {
    if (filler_ >= 0) ::close(filler_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = filler_ = -1;
  }

 private:
  const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  int fd_ = -1;
  int filler_ = -1;
  sockaddr_in addr_{};
};

}  // namespace kvt
