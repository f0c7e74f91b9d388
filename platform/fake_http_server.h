// For tests: HTTP servers that listen nowhere. A test hands a request to
// the handler the station gave, as the real server would.
#pragma once

#include <limits>
#include <memory>
#include <string>

#include "platform/http_server.h"

namespace kvt {

class FakeHttpServer final : public HttpServer {
 public:
  FakeHttpServer(std::string where, int port, HttpHandler handler)
      : address(std::move(where)), port_(port), handler_(std::move(handler)) {}
  int pollFd() const override { return -1; }
  double nextDeadline() const override { return std::numeric_limits<double>::infinity(); }
  void serve() override { ++serves; }
  int port() const override { return port_; }

  // One request through the handler.
  HttpResponse request(const std::string& method, const std::string& target, const std::string& authorization = {},
                       const std::string& cookie = {}) const;
  HttpResponse get(const std::string& target) const { return request("GET", target); }

  std::string address;
  int serves = 0;

 private:
  int port_;
  HttpHandler handler_;
};

// Makes FakeHttpServers (or fails with failWith) and keeps the last made.
struct FakeHttpServers {
  FakeHttpServer* last = nullptr;
  int made = 0;
  int failWith = 0;
  HttpServerMaker maker();
};

}  // namespace kvt
