// Fuzz target: any bytes as what a client sends to the status page's real
// server (libmicrohttpd and the seam around it) over a loopback connection,
// the client's side then shut. Whatever comes back is an HTTP answer or
// nothing, and what the handler is given was in the bytes sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_server.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

struct Rig {
  SystemClock clock;
  std::unique_ptr<HttpServer> server;
  std::vector<HttpRequest> seen;
  Rig() {
    std::string message;
    openHttpServer(
        "127.0.0.1", 0,
        [this](const HttpRequest& r) {
          seen.push_back(r);
          return HttpResponse{200, "text/plain", "ok\n", {{"X-Kvt", "1"}}};
        },
        clock, server, message);
    if (!server) fuzz::fail("http server: cannot listen on loopback");
  }
};

KVT_FUZZ_CHECK void checkAnswer(std::string_view sent, const std::string& answer, const std::vector<HttpRequest>& seen) {
  if (!answer.empty()) {
    if (answer.size() < 12 || answer.compare(0, 7, "HTTP/1.") != 0) fuzz::fail("http server: not an HTTP answer");
    for (size_t i = 9; i < 12; ++i) {
      if (answer[i] < '0' || answer[i] > '9') fuzz::fail("http server: no status code");
    }
  }
  for (const HttpRequest& r : seen) {
    if (r.method.empty() || sent.find(r.method) == std::string_view::npos) fuzz::fail("http server: a method not sent");
    if (sent.find(r.target) == std::string_view::npos) fuzz::fail("http server: a target not sent as it was");
    if (!r.authorization.empty() && sent.find(r.authorization) == std::string_view::npos)
      fuzz::fail("http server: an Authorization not sent");
  }
  // A GET answered 200 carries the handler's body (a HEAD has none).
  bool onlyGets = !seen.empty();
  for (const HttpRequest& r : seen) onlyGets = onlyGets && r.method == "GET";
  if (onlyGets && answer.find("HTTP/1.1 200") != std::string::npos && answer.find("ok\n") == std::string::npos)
    fuzz::fail("http server: a 200 without the handler's body");
}

void exchange(Rig& rig, std::string_view bytes) {
  rig.seen.clear();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(rig.server->port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fuzz::fail("http server: no connection");
  size_t at = 0;
  bool shut = false;
  std::string answer;
  // The server is served between the client's steps, as the one wait does,
  // until it closes or has nothing more to say for a few turns (a request
  // left unfinished is kept until its idle time-out: not waited for here).
  int quiet = 0;
  for (int turn = 0; turn < 200 && quiet < 8; ++turn) {
    while (at < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    if (at == bytes.size() && !shut) shut = ::shutdown(fd, SHUT_WR) == 0;
    pollfd p[2] = {{rig.server->pollFd(), POLLIN, 0}, {fd, POLLIN, 0}};
    ::poll(p, 2, 1);
    rig.server->serve();
    char buf[8192];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) break;
    if (n > 0) answer.append(buf, static_cast<size_t>(n));
    quiet = (n > 0 || at < bytes.size()) ? 0 : quiet + 1;
  }
  // A reset, so the server lets go of a request left unfinished at once
  // (it would keep it until its idle time-out).
  const linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
  for (int i = 0; i < 3; ++i) rig.server->serve();
  checkAnswer(bytes.substr(0, at), answer, rig.seen);
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(http_server) {
  static kvt::Rig rig;
  kvt::exchange(rig, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
