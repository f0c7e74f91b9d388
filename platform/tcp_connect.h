// Connecting a TCP socket without ever holding the caller: the network TNCs
// (a TNC on a terminal server, a software TNC's AGW port) all start this way.
//
// A numeric address is used at once; a name is resolved by a helper thread
// whose only job is getaddrinfo(), and whose answer arrives through a pipe,
// so a slow resolver cannot stop the loop. The connect itself is a
// non-blocking one: its progress is a descriptor to poll for writing. The
// caller polls pollFd() as it says, and calls step() when it
// is ready (or once in a while: step() also enforces the time limits).
//
// A name server that never answers must not cost a thread per attempt: while
// a lookup of a host is still at work, a new attempt at the same host waits
// for that lookup's answer instead of starting another, so a connector has
// at most one helper thread per host at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvt {

// How long a TCP connect, and a name's resolution, may take before it gives up.
inline constexpr int kTcpConnectTimeoutMs = 5000;

class TcpConnect {
 public:
  enum class State { Idle, Working, Done, Failed };

  // Runs a blocking job away from the caller's thread; by default a detached
  // thread of its own. A test's runner may hold the jobs (a name server that
  // never answers) or run them when it likes.
  using RunAside = std::function<void(std::function<void()> job)>;

  TcpConnect();
  explicit TcpConnect(RunAside runAside);
  ~TcpConnect();
  TcpConnect(const TcpConnect&) = delete;
  TcpConnect& operator=(const TcpConnect&) = delete;

  // Starts a connect to host:port (dropping one under way); what names the
  // peer in messages ("the TNC"). Never waits.
  void start(const std::string& host, int port, const std::string& what, int timeoutMs = kTcpConnectTimeoutMs);
  // Moves on without waiting. Done: fd is a connected non-blocking,
  // close-on-exec socket with TCP_NODELAY and keep-alive, now the caller's.
  // Failed: err is a station error number and message says why.
  State step(int& fd, int& err, std::string& message);
  // The descriptor whose readiness moves the connect on (for writing when
  // writable is set, else for reading); -1 when none (idle, or finished).
  int pollFd(bool& writable) const;
  bool working() const { return state_ == State::Working; }
  // Drops a connect under way (a resolver still at work is left to finish
  // on its own; a later attempt at the same host takes its answer).
  void cancel();

  // The blocking form for the few callers that may wait: at most timeoutMs.
  int connectNow(const std::string& host, int port, int timeoutMs, const std::string& what, int& fd,
                 std::string& message);

 private:
  struct Lookup;
  State fail(int err, std::string message, int& errOut, std::string& messageOut);
  // The next address of the list is tried; false when none is left.
  bool tryNext(int& err, std::string& message);

  State state_ = State::Idle;
  std::string host_, what_, where_;
  int port_ = 0;
  int timeoutMs_ = kTcpConnectTimeoutMs;
  double deadline_ = 0;  // monotonic seconds
  RunAside runAside_;
  std::shared_ptr<Lookup> lookup_;  // the lookup this attempt waits for
  // Lookups whose jobs may still be at work, one per host.
  std::vector<std::shared_ptr<Lookup>> underWay_;
  struct Addresses;
  std::shared_ptr<Addresses> addresses_;
  size_t next_ = 0;
  int fd_ = -1;  // socket whose connect is under way
  int lastErr_ = 0;
  std::string lastMessage_;
};

}  // namespace kvt
