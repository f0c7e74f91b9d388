#include "platform/fd_write.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"

namespace kvt {
namespace {

// A write that makes no progress for this long is given up.
constexpr int kWriteStallMs = 10000;

}  // namespace

int writeAllOrFail(int fd, std::string_view bytes, bool socket, ErrnoMeaning errorOf) {
  if (fd < 0) return kErrBadFileNumber;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = socket ? ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                             : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The output queue is full: wait until it drains.
      pollfd p{fd, POLLOUT, 0};
      const int rc = ::poll(&p, 1, kWriteStallMs);
      if (rc == 0) return kErrDeviceTimeout;
      if (rc < 0 && errno != EINTR) return errorOf(errno);
      if (rc > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT)) return errorOf(EIO);
      continue;
    }
    return errorOf(n == 0 ? EIO : errno);
  }
  return kOk;
}

}  // namespace kvt
