#include "platform/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace kvt {
namespace {

// 0 or an errno value.
int connectWithin(int fd, const sockaddr* addr, socklen_t len, int timeoutMs) {
  if (::connect(fd, addr, len) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  pollfd p{fd, POLLOUT, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return ETIMEDOUT;
  if (rc < 0) return errno;
  int soErr = 0;
  socklen_t soLen = sizeof soErr;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &soLen) != 0) return errno;
  return soErr;
}

}  // namespace

int connectTcp(const std::string& host, int port, int timeoutMs, const std::string& what, int& fdOut,
               std::string& message) {
  fdOut = -1;
  const std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (gai != 0) {
    message = "cannot find the host " + host + " of " + what + ": " + ::gai_strerror(gai);
    return kErrDeviceUnavailable;
  }
  int err = kErrDeviceUnavailable;
  message = "cannot connect to " + what + " at " + where;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      err = errorFromErrno(errno);
      message = "cannot connect to " + what + " at " + where + ": " + std::strerror(errno);
      continue;
    }
    const int e = connectWithin(fd, a->ai_addr, a->ai_addrlen, timeoutMs);
    if (e == 0) {
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
      ::freeaddrinfo(found);
      message.clear();
      fdOut = fd;
      return kOk;
    }
    ::close(fd);
    err = e == ETIMEDOUT ? kErrDeviceTimeout : errorFromErrno(e);
    message = "cannot connect to " + what + " at " + where + ": " +
              (e == ETIMEDOUT ? "no answer within " + std::to_string(timeoutMs / 1000) + " seconds" : std::strerror(e));
  }
  ::freeaddrinfo(found);
  return err;
}

}  // namespace kvt
