/*
 * Answers requests by calling the stored handler directly, and makes servers the caller owns, with
 * last merely pointing at the newest.
 */
#include "platform/fake_http_server.h"

namespace kvt {

HttpResponse FakeHttpServer::request(const std::string& method, const std::string& target,
                                     const std::string& authorization, const std::string& cookie) const {
  return handler_(HttpRequest{method, target, authorization, cookie});
}

HttpServerMaker FakeHttpServers::maker() {
  // Captures this, so the FakeHttpServers must outlive the returned maker.
  return [this](const std::string& address, int port, HttpHandler handler, const Clock&,
                std::unique_ptr<HttpServer>& out, std::string& message) {
    if (failWith != 0) {
      message = "address in use";
      return failWith;
    }
    auto server = std::make_unique<FakeHttpServer>(address, port, std::move(handler));
    // Taken before the move below empties server; it dangles once the owner destroys the server.
    last = server.get();
    ++made;
    out = std::move(server);
    return 0;
  };
}

}  // namespace kvt
