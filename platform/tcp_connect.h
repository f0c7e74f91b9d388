// Connecting a TCP socket without ever holding the caller: the network TNCs
// (a TNC on a terminal server, a software TNC's AGW port) all start this way.
//
// A numeric address is used at once; a name is resolved by a helper thread
// whose only job is getaddrinfo(), and whose answer arrives through a pipe,
// so a slow resolver cannot stop the loop. The connect itself is a
// non-blocking one: its progress is a descriptor to poll for writing. The
// caller polls pollFd() as it says, and calls step() when it
// is ready (or once in a while: step() also enforces the time limits).
#pragma once

#include <memory>
#include <string>

namespace kvt {

// How long a TCP connect, and a name's resolution, may take before it gives up.
inline constexpr int kTcpConnectTimeoutMs = 5000;

class TcpConnect {
 public:
  enum class State { Idle, Working, Done, Failed };

  TcpConnect() = default;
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
  // on its own; its answer is thrown away).
  void cancel();

  // The blocking form for the few callers that may wait: at most timeoutMs.
  static int connectNow(const std::string& host, int port, int timeoutMs, const std::string& what, int& fd,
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
  std::shared_ptr<Lookup> lookup_;
  struct Addresses;
  std::shared_ptr<Addresses> addresses_;
  size_t next_ = 0;
  int fd_ = -1;  // socket whose connect is under way
  int lastErr_ = 0;
  std::string lastMessage_;
};

}  // namespace kvt
