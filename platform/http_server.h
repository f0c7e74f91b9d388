// The HTTP seam: a server that answers each request through a handler and
// is served from the station's one poll() wait (a PollSource), with no
// thread of its own. The real one is libmicrohttpd in its external event
// loop mode (one epoll descriptor and a time-out, both in the wait); the
// fake hands requests to the handler directly.
//
// The limits are the server's, named here: a page that is flooded, fed a
// byte a second or never read from is slow for its clients, never for the
// station.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/poll_source.h"

namespace kvt {

// Connections open at once; more wait in the listen queue or are closed.
inline constexpr unsigned kHttpConnectionLimit = 64;
// Connections open at once from one address: one client alone cannot take
// every place.
inline constexpr unsigned kHttpPerAddressLimit = 32;
// A connection without a byte either way for this long is closed.
inline constexpr unsigned kHttpIdleSeconds = 10;
// Memory of one connection: the request line and headers must fit (a
// longer request is refused with 431/414 and the connection closed).
inline constexpr size_t kHttpConnectionMemory = 32 * 1024;

struct HttpRequest {
  std::string method;  // as sent, e.g. "GET"
  std::string target;  // the request target as sent: path and query, not decoded
  std::string authorization;  // the Authorization header, "" when none
  std::string cookie;         // the Cookie header, "" when none
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra ones
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpServer : public PollSource {
 public:
  // The port it listens on (the one asked for, or the one given for 0).
  virtual int port() const = 0;
};

// address: an IPv4 or IPv6 literal, or "localhost". Returns 0, or a station
// error number with message set (the address cannot be served: in use, not
// this machine's).
int openHttpServer(const std::string& address, int port, HttpHandler handler, const Clock& clock,
                   std::unique_ptr<HttpServer>& out, std::string& message);

using HttpServerMaker = std::function<int(const std::string& address, int port, HttpHandler handler,
                                          const Clock& clock, std::unique_ptr<HttpServer>& out, std::string& message)>;

}  // namespace kvt
