// The real server on a loopback port, driven as the one wait drives it:
// poll() on its descriptor up to its deadline, then serve(). The clients
// are plain sockets of the test.
#include "platform/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace kvt {
namespace {

// A client in the same thread as the server. The kernel completes a loopback connect for a
// listening socket, so the constructor needs no serve(). A failed connect leaves fd at -1 and is
// not reported here. Copies are barred because the destructor closes fd, and two owners would
// close it twice.
struct Client {
  int fd = -1;
  explicit Client(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  // MSG_DONTWAIT matters because server and client share one thread: a send that waited for room
  // would stop the serve() that makes it. What is left when the socket takes no more is dropped.
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that ends
  // the test.
  void send(const std::string& bytes) const {
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) return;  // the server stopped taking it
      at += static_cast<size_t>(n);
    }
  }
};

struct RealServer : ::testing::Test {
  SystemClock clock;
  std::unique_ptr<HttpServer> server;
  int calls = 0;
  std::string lastTarget;
  std::string bigBody;

  void SetUp() override {
    std::string message;
    const int err = openHttpServer(
        "127.0.0.1", 0,
        [this](const HttpRequest& r) {
          ++calls;
          lastTarget = r.target;
          HttpResponse out;
          // The method in the body shows which request was answered, "hello GET" for one. A test
          // that needs a large answer sets bigBody first.
          out.body = bigBody.empty() ? "hello " + r.method + "\n" : bigBody;
          out.headers.emplace_back("X-Seen", r.authorization);
          return out;
        },
        clock, server, message);
    ASSERT_EQ(err, kOk) << message;
    ASSERT_GT(server->port(), 0);
  }

  // Serves as the one wait does until the client has its whole answer (the
  // server closes after each) or 5 s pass.
  std::string exchange(Client& c, const std::string& request) {
    // Whatever does not fit in the socket at once is not sent later, so a very long request may
    // reach the server cut short.
    c.send(request);
    std::string got;
    const double end = clock.monotonic() + 5;
    while (clock.monotonic() < end) {
      serveOnce(20);
      char buf[65536];
      const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      // Zero is the server's close and ends the answer. A negative result, such as nothing to read
      // yet, goes round again until the 5 s are up.
      if (n == 0) break;
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

  void serveOnce(int maxMs) {
    pollfd p{server->pollFd(), POLLIN, 0};
    const double due = server->nextDeadline();
    int ms = maxMs;
    // An infinite deadline must not reach the cast, which would be undefined. With maxMs 20, a
    // deadline 3 s away waits 20 ms, and one already past gives a negative number that the clamp
    // makes 0.
    if (!std::isinf(due)) ms = std::clamp(static_cast<int>((due - clock.monotonic()) * 1000), 0, maxMs);
    ::poll(&p, 1, ms);
    // Runs after a time-out too, since work due at the deadline comes without an event on the
    // descriptor.
    server->serve();
  }
};

TEST_F(RealServer, AnswersGetAndHeadWithTheTargetAsSent) {
  Client c(server->port());
  const std::string got = exchange(c, "GET /messages/12?token=a%2Fb HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer k\r\n"
                                      "Connection: close\r\n\r\n");
  // rfind with position 0 can match only at the front, so this tests for a prefix.
  EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
  EXPECT_NE(got.find("hello GET"), std::string::npos);
  EXPECT_NE(got.find("X-Seen: Bearer k"), std::string::npos);
  EXPECT_EQ(lastTarget, "/messages/12?token=a%2Fb");
  Client h(server->port());
  const std::string head = exchange(h, "HEAD / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u);
  // The handler runs for HEAD as for GET and returns "hello HEAD"; the server has to leave that
  // body out.
  EXPECT_EQ(head.find("hello"), std::string::npos);
}

// The target alone is 32 times kHttpConnectionMemory. The handler must not run, and either an
// error answer or a bare close passes.
TEST_F(RealServer, AMegabyteRequestIsRefusedUnreadAndTheNextClientServed) {
  Client big(server->port());
  const std::string got =
      exchange(big, "GET /" + std::string(1024 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(got.find("200 OK"), std::string::npos) << got.substr(0, 80);
  Client next(server->port());
  EXPECT_EQ(exchange(next, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
}

// The request announces 1048576 bytes and sends three. The answer must come all the same, from a
// single call of the handler.
TEST_F(RealServer, ABodyIsNeverWaitedFor) {
  Client post(server->port());
  const std::string got = exchange(post, "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\nabc");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(RealServer, ClientsThatNeverReadOrDripBytesLeaveOthersServed) {
  bigBody = std::string(4 * 1024 * 1024, 'x');
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(std::make_unique<Client>(server->port()));
    idle.back()->send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");  // and never read
  }
  Client drip(server->port());
  drip.send("GET / HT");  // a byte now and then, never finished
  // At most 100 ms of waiting, far less than kHttpIdleSeconds, so the next client is not served
  // merely because the stalled ones were timed out.
  for (int i = 0; i < 20; ++i) serveOnce(5);
  // Requests handled from here on get the short greeting that the last check looks for.
  bigBody.clear();
  Client next(server->port());
  const std::string got = exchange(next, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(got.find("hello GET"), std::string::npos);
}

TEST_F(RealServer, AfterACrowdBeyondTheLimitTheNextClientIsAnswered) {
  std::vector<std::unique_ptr<Client>> many;
  for (int i = 0; i < 200; ++i) many.push_back(std::make_unique<Client>(server->port()));
  for (int i = 0; i < 50; ++i) serveOnce(2);
  // Beyond the limit the server takes no more (they wait in the listen
  // queue); once the crowd goes, the next client is answered.
  many.clear();
  // The server learns that the crowd has closed only by being served, so it gets some turns before
  // the next client connects.
  for (int i = 0; i < 20; ++i) serveOnce(2);
  Client next(server->port());
  EXPECT_NE(exchange(next, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").find("hello"), std::string::npos);
}

// The name is refused as a form that cannot be read, and out stays empty.
TEST(HttpServer, AnAddressThatIsNoLiteralIsRefusedWithAMessage) {
  SystemClock clock;
  std::unique_ptr<HttpServer> server;
  std::string message;
  EXPECT_EQ(openHttpServer("station.example", 8080, [](const HttpRequest&) { return HttpResponse{}; }, clock, server,
                           message),
            kErrBadFileName);
  EXPECT_FALSE(server);
  EXPECT_FALSE(message.empty());
}

TEST(HttpServer, APortInUseIsRefusedWithAMessage) {
  SystemClock clock;
  std::unique_ptr<HttpServer> first, second;
  std::string message;
  auto handler = [](const HttpRequest&) { return HttpResponse{}; };
  ASSERT_EQ(openHttpServer("127.0.0.1", 0, handler, clock, first, message), kOk);
  // Only failure and a message are asked for, not a particular error number.
  EXPECT_NE(openHttpServer("127.0.0.1", first->port(), handler, clock, second, message), kOk);
  EXPECT_FALSE(message.empty());
}

}  // namespace
}  // namespace kvt
