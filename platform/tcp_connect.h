// Connecting a TCP socket with a bounded wait: the network TNCs (a TNC on a
// terminal server, a software TNC's AGW port) all start this way.
#pragma once

#include <string>

namespace kvt {

// How long a TCP connect may take before it gives up.
inline constexpr int kTcpConnectTimeoutMs = 5000;

// Resolves host, connects to port within timeoutMs and sets fd to a
// non-blocking, close-on-exec socket with TCP_NODELAY and keep-alive.
// Returns 0 or a station error number; message then says why, naming what
// (for example "the TNC") as the thing that could not be reached.
int connectTcp(const std::string& host, int port, int timeoutMs, const std::string& what, int& fd,
               std::string& message);

}  // namespace kvt
