/*
 * Serves HTTP through libmicrohttpd without a thread of its own: the caller's event loop waits on
 * pollFd() until nextDeadline() and then calls serve(), inside which the handler runs. For each
 * request the raw target is stored first, the handler's answer is queued next, and the stored
 * context is freed at completion. A server is handed out only once it is listening.
 */
#include "platform/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/errors.h"

namespace kvt {
namespace {

// What one request has gathered before its handler runs: the target as
// sent, before libmicrohttpd decodes it.
struct RequestContext {
  std::string target;
};

// The library keeps this object's address for its callbacks, so it must not move or be copied
// while the daemon runs. clock_ is a reference and must outlive the server.
class MhdServer final : public HttpServer {
 public:
  MhdServer(HttpHandler handler, const Clock& clock) : handler_(std::move(handler)), clock_(clock) {}
  ~MhdServer() override {
    // Stopped before the members go, since the callbacks use handler_. daemon_ is null when the
    // start failed.
    if (daemon_) MHD_stop_daemon(daemon_);
  }
  MhdServer(const MhdServer&) = delete;
  MhdServer& operator=(const MhdServer&) = delete;

  int start(const sockaddr* addr, bool ipv6, std::string& message) {
    // Without MHD_USE_ERROR_LOG the library writes nothing to stderr (the
    // operator's terminal); MHD_USE_EPOLL without an internal thread: the
    // external event loop through one epoll descriptor.
    unsigned flags = MHD_USE_EPOLL | MHD_USE_SUPPRESS_DATE_NO_CLOCK;
    if (ipv6) flags |= MHD_USE_IPv6;
    // The port argument is 0 because the socket address carries the port. The options are
    // variadic, so the casts must give exactly the types the library reads.
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &MhdServer::answer, this, MHD_OPTION_SOCK_ADDR, addr,
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(kHttpConnectionLimit), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        static_cast<unsigned>(kHttpPerAddressLimit), MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(kHttpIdleSeconds), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        static_cast<size_t>(kHttpConnectionMemory), MHD_OPTION_URI_LOG_CALLBACK, &MhdServer::began, this,
        MHD_OPTION_NOTIFY_COMPLETED, &MhdServer::completed, this, MHD_OPTION_END);
    if (!daemon_) {
      // Copied before other calls can change it. openHttpServer clears errno first, so 0 here
      // means the library failed without setting it.
      const int err = errno;
      message = std::string("cannot listen there (") + std::strerror(err ? err : EADDRINUSE) + ")";
      return err ? errorFromErrno(err) : kErrDeviceUnavailable;
    }
    const MHD_DaemonInfo* fd = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
    const MHD_DaemonInfo* bound = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    epollFd_ = fd ? fd->epoll_fd : -1;
    // Asked back from the library: with port 0 the system picks one, and port() must tell which.
    port_ = bound ? bound->port : 0;
    if (epollFd_ < 0) {
      message = "the HTTP library gives no descriptor to wait on";
      return kErrDeviceUnavailable;
    }
    return kOk;
  }

  int pollFd() const override { return epollFd_; }
  int port() const override { return port_; }

  double nextDeadline() const override {
    MHD_UNSIGNED_LONG_LONG ms = 0;
    // No timeout pending means no deadline; otherwise 1500 ms becomes the clock's present value
    // plus 1.5 s.
    if (MHD_get_timeout(daemon_, &ms) != MHD_YES) return std::numeric_limits<double>::infinity();
    return clock_.monotonic() + static_cast<double>(ms) / 1000.0;
  }

  // Needed at the deadline as well as when pollFd() is ready, so that idle connections get timed
  // out.
  void serve() override { MHD_run(daemon_); }

 private:
  static void* began(void*, const char* uri, MHD_Connection*) {
    auto context = std::make_unique<RequestContext>();
    context->target = uri ? uri : "";
    return context.release();  // taken back in completed
  }

  static void completed(void*, MHD_Connection*, void** cls, MHD_RequestTerminationCode) {
    // A null context is fine here: the unique_ptr then deletes nothing.
    std::unique_ptr<RequestContext> context(static_cast<RequestContext*>(*cls));
    *cls = nullptr;
  }

  static std::string header(MHD_Connection* c, const char* name) {
    const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
    // A missing header and an empty one look the same to the handler.
    return v ? v : "";
  }

  // The answer is queued at the first call, when the headers are in: a body
  // (none is wanted) is never read, and the connection closes after it.
  static MHD_Result answer(void* cls, MHD_Connection* connection, const char*, const char* method, const char*,
                           const char*, size_t*, void** context) {
    auto* self = static_cast<MhdServer*>(cls);
    HttpRequest request;
    request.method = method ? method : "";
    if (*context) request.target = static_cast<RequestContext*>(*context)->target;
    request.authorization = header(connection, MHD_HTTP_HEADER_AUTHORIZATION);
    request.cookie = header(connection, MHD_HTTP_HEADER_COOKIE);
    HttpResponse response;
    // An exception must not pass through the C library's frames, so it becomes a 500 answer.
    try {
      response = self->handler_(request);
    } catch (...) {
      response = HttpResponse{500, "text/plain; charset=utf-8", "internal error\n", {}};
    }
    // Copied because response dies at the return, while the body is sent later.
    MHD_Response* r = MHD_create_response_from_buffer(response.body.size(), response.body.data(),
                                                      MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.c_str());
    for (const auto& [name, value] : response.headers) MHD_add_response_header(r, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), r);
    // Gives up this function's reference; a queued response is held by the library until it is
    // sent.
    MHD_destroy_response(r);
    return queued;
  }

  HttpHandler handler_;
  const Clock& clock_;
  MHD_Daemon* daemon_ = nullptr;
  int epollFd_ = -1;
  int port_ = 0;
};

}  // namespace

int openHttpServer(const std::string& address, int port, HttpHandler handler, const Clock& clock,
                   std::unique_ptr<HttpServer>& out, std::string& message) {
  out.reset();
  // Checked before the cast to uint16_t, which would turn 65536 into 0.
  if (port < 0 || port > 65535) {
    message = "port out of range";
    return kErrInvalidArgument;
  }
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  // No name lookup is done: localhost is the one name accepted, and it means the IPv4 loopback.
  const std::string host = address == "localhost" ? "127.0.0.1" : address;
  const sockaddr* addr = nullptr;
  bool ipv6 = false;
  if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(port));
    addr = reinterpret_cast<const sockaddr*>(&v4);
  } else if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(port));
    addr = reinterpret_cast<const sockaddr*>(&v6);
    ipv6 = true;
  } else {
    message = "not an IP address: " + address;
    return kErrBadFileName;
  }
  auto server = std::make_unique<MhdServer>(std::move(handler), clock);
  errno = 0;
  const int err = server->start(addr, ipv6, message);
  // The server is destroyed here, which stops a daemon that did start; out stays empty and message
  // tells why.
  if (err != kOk) return err;
  out = std::move(server);
  return kOk;
}

}  // namespace kvt
