/*
 * Takes a TCP connect from host and port to a ready socket as a state machine that the caller
 * drives. start() sets up the attempt and leaves either an address list, when the host is numeric,
 * or a lookup handed to the runner. step() turns a finished lookup into such a list, connects to
 * its entries one after another and hands over the first socket that succeeds. pollFd() names the
 * descriptor worth waiting on between steps. The resolver job touches only the shared Lookup
 * record, never the connector, so the connector can be reused or destroyed while the job runs.
 */
#include "platform/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/errors.h"

namespace kvt {
namespace {

// Deadlines are compared on the monotonic clock, so setting the system time neither shortens nor
// stretches a wait.
double monotonicSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One getaddrinfo() result by value, usable after freeaddrinfo() has released the list it came
// from.
struct Address {
  int family = 0, socktype = 0, protocol = 0;
  sockaddr_storage addr{};
  socklen_t len = 0;
};

std::vector<Address> copyAddresses(const addrinfo* found) {
  std::vector<Address> out;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    Address x;
    x.family = a->ai_family;
    x.socktype = a->ai_socktype;
    x.protocol = a->ai_protocol;
    x.len = std::min(static_cast<socklen_t>(sizeof x.addr), a->ai_addrlen);
    std::memcpy(&x.addr, a->ai_addr, x.len);
    out.push_back(x);
  }
  return out;
}

// A looked-up address set to the port of this attempt (a lookup serves any port).
void setPort(Address& a, int port) {
  // sin_port and sin6_port hold the port in network byte order.
  const auto p = htons(static_cast<uint16_t>(port));
  if (a.family == AF_INET) reinterpret_cast<sockaddr_in*>(&a.addr)->sin_port = p;
  if (a.family == AF_INET6) reinterpret_cast<sockaddr_in6*>(&a.addr)->sin6_port = p;
}

// getaddrinfo for a TCP service; flags adds to the usual hints.
int resolve(const std::string& host, int port, int flags, std::vector<Address>& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // On failure out keeps its old content and the getaddrinfo code is returned, 0 meaning success.
  const int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (gai == 0) {
    out = copyAddresses(found);
    ::freeaddrinfo(found);
  }
  return gai;
}

}  // namespace

// The resolver thread's answer. The thread holds it as long as it runs, so
// an owner that gave up (closed the link, timed out) leaves it safely.
struct TcpConnect::Lookup {
  std::string host;
  int pipeFds[2] = {-1, -1};
  // Guards gai and addresses: the job fills them before setting it with release order, and a
  // reader may look at them only after an acquire load has seen true.
  std::atomic<bool> done{false};
  int gai = 0;
  std::vector<Address> addresses;
  ~Lookup() {
    // Runs when the last holder (job, underWay_ or lookup_) lets go, so the job never writes to a
    // descriptor number that was closed and reused.
    for (int fd : pipeFds)
      if (fd >= 0) ::close(fd);
  }
};

struct TcpConnect::Addresses {
  std::vector<Address> list;
};

TcpConnect::TcpConnect() : TcpConnect([](std::function<void()> job) { std::thread(std::move(job)).detach(); }) {}

TcpConnect::TcpConnect(RunAside runAside) : runAside_(std::move(runAside)) {}

TcpConnect::~TcpConnect() { cancel(); }

// Leaves underWay_ alone, which is how a later start() finds a lookup that is still running.
void TcpConnect::cancel() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  lookup_.reset();
  addresses_.reset();
  next_ = 0;
  state_ = State::Idle;
}

void TcpConnect::start(const std::string& host, int port, const std::string& what, int timeoutMs) {
  cancel();
  host_ = host;
  port_ = port;
  what_ = what;
  where_ = host + ":" + std::to_string(port);
  timeoutMs_ = timeoutMs;
  deadline_ = monotonicSeconds() + timeoutMs / 1000.0;
  // Reported by tryNext() if the address list runs out before any socket was tried.
  lastErr_ = kErrDeviceUnavailable;
  lastMessage_ = "cannot connect to " + what_ + " at " + where_;
  state_ = State::Working;

  // A numeric address needs no resolver and cannot wait.
  std::vector<Address> list;
  const int gai = resolve(host, port, AI_NUMERICHOST | AI_NUMERICSERV, list);
  if (gai == 0) {
    addresses_ = std::make_shared<Addresses>(Addresses{std::move(list)});
    return;
  }
  // A lookup of this host still at work (an earlier attempt gave up on it):
  // its answer serves this attempt too.
  std::erase_if(underWay_, [](const std::shared_ptr<Lookup>& l) { return l->done.load(std::memory_order_acquire); });
  for (const std::shared_ptr<Lookup>& l : underWay_) {
    if (l->host == host) {
      lookup_ = l;
      return;
    }
  }
  auto lookup = std::make_shared<Lookup>();
  lookup->host = host;
  if (::pipe2(lookup->pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    // No pipe: the name is looked up here after all (rare; bounded by the
    // resolver's own time limits).
    lookup->gai = resolve(host, 0, AI_NUMERICSERV, lookup->addresses);
    lookup->done = true;
    lookup_ = std::move(lookup);
    return;
  }
  lookup_ = lookup;
  underWay_.push_back(lookup);
  runAside_([lookup] {
    std::vector<Address> found;
    // Port 0, because attempts with different ports may share this answer; step() sets the port on
    // its own copy.
    const int result = resolve(lookup->host, 0, AI_NUMERICSERV, found);
    lookup->addresses = std::move(found);
    lookup->gai = result;
    // Set before the byte is written, so a caller woken by the pipe finds the answer complete. The
    // byte is never read, which keeps the pipe readable until the lookup is dropped.
    lookup->done.store(true, std::memory_order_release);
    const char byte = 1;
    while (::write(lookup->pipeFds[1], &byte, 1) < 0 && errno == EINTR) {
    }
  });
}

// The message comes by value since callers pass the same string as messageOut. Failed is set after
// cancel(), which would otherwise leave the state Idle.
TcpConnect::State TcpConnect::fail(int err, std::string message, int& errOut, std::string& messageOut) {
  cancel();
  state_ = State::Failed;
  errOut = err;
  messageOut = std::move(message);
  return state_;
}

bool TcpConnect::tryNext(int& err, std::string& message) {
  while (addresses_ && next_ < addresses_->list.size()) {
    // next_ moves on before the attempt, so an address that fails is not tried again.
    const Address& a = addresses_->list[next_++];
    const int fd = ::socket(a.family, a.socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.protocol);
    if (fd < 0) {
      lastErr_ = errorFromErrno(errno);
      lastMessage_ = "cannot connect to " + what_ + " at " + where_ + ": " + std::strerror(errno);
      continue;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.len) == 0 || errno == EINPROGRESS) {
      fd_ = fd;  // done at once or under way: the next poll says which
      return true;
    }
    // Saved first, as close() may overwrite errno.
    const int e = errno;
    ::close(fd);
    lastErr_ = errorFromErrno(e);
    lastMessage_ = "cannot connect to " + what_ + " at " + where_ + ": " + std::strerror(e);
  }
  err = lastErr_;
  message = lastMessage_;
  return false;
}

TcpConnect::State TcpConnect::step(int& fdOut, int& err, std::string& message) {
  fdOut = -1;
  // A finished connect hands out its socket once: a further call returns Done again, but with fd
  // -1.
  if (state_ != State::Working) return state_;
  const double now = monotonicSeconds();
  const std::string seconds = std::to_string(timeoutMs_ / 1000);
  if (lookup_) {
    // Checked before the deadline, so an answer that is already there counts even when the time is
    // up. With a limit of 0 an unanswered lookup fails on the first step.
    if (!lookup_->done.load(std::memory_order_acquire)) {
      if (now < deadline_) return state_;
      return fail(kErrDeviceTimeout,
                  "cannot find the host " + host_ + " of " + what_ + ": no answer from the name server within " +
                      seconds + " seconds",
                  err, message);
    }
    const std::shared_ptr<Lookup> lookup = std::move(lookup_);
    lookup_.reset();
    if (lookup->gai != 0) {
      return fail(kErrDeviceUnavailable, "cannot find the host " + host_ + " of " + what_ + ": " + ::gai_strerror(lookup->gai),
                  err, message);
    }
    // Copied, not moved: underWay_ may still hold this lookup.
    addresses_ = std::make_shared<Addresses>(Addresses{lookup->addresses});
    for (Address& a : addresses_->list) setPort(a, port_);
    deadline_ = now + timeoutMs_ / 1000.0;  // the connect gets its own time
  }
  if (fd_ < 0) {
    if (!tryNext(err, message)) return fail(err, message, err, message);
  }
  // Goes round again only after an address failed and the next was started, so a refusal moves on
  // within the same call. The deadline is not renewed for each address.
  for (;;) {
    pollfd p{fd_, POLLOUT, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
      if (now < deadline_) return state_;
      return fail(kErrDeviceTimeout,
                  "cannot connect to " + what_ + " at " + where_ + ": no answer within " + seconds + " seconds", err,
                  message);
    }
    // A refused connect also makes the socket ready, so only SO_ERROR tells success from failure.
    int soErr = 0;
    socklen_t soLen = sizeof soErr;
    if (rc < 0 || ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soErr, &soLen) != 0) soErr = errno;
    if (soErr == 0) {
      const int one = 1;
      ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
      fdOut = fd_;
      // The socket is the caller's now; cancel() and the destructor must not close it.
      fd_ = -1;
      addresses_.reset();
      state_ = State::Done;
      message.clear();
      return state_;
    }
    ::close(fd_);
    fd_ = -1;
    lastErr_ = errorFromErrno(soErr);
    lastMessage_ = "cannot connect to " + what_ + " at " + where_ + ": " + std::strerror(soErr);
    if (!tryNext(err, message)) return fail(err, message, err, message);
  }
}

int TcpConnect::pollFd(bool& writable) const {
  writable = false;
  if (state_ != State::Working) return -1;
  if (lookup_) return lookup_->pipeFds[0];
  if (fd_ >= 0) {
    writable = true;
    return fd_;
  }
  // A numeric address has no descriptor until the first step() opens its socket, so call step()
  // once before waiting.
  return -1;
}

int TcpConnect::connectNow(const std::string& host, int port, int timeoutMs, const std::string& what, int& fd,
                           std::string& message) {
  start(host, port, what, timeoutMs);
  int err = 0;
  for (;;) {
    const State s = step(fd, err, message);
    if (s == State::Done) return kOk;
    if (s == State::Failed) return err;
    bool writable = false;
    // With no descriptor, poll() gets a count of 0 and merely sleeps for the slice.
    const int waitFd = pollFd(writable);
    pollfd p{waitFd, static_cast<short>(writable ? POLLOUT : POLLIN), 0};
    // A short slice: step() enforces the time limits.
    ::poll(&p, waitFd >= 0 ? 1 : 0, 100);
  }
}

}  // namespace kvt
