#include "platform/service_notifier.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace kvt {
namespace {

// One datagram socket kept open; each message is one sendto(). A message
// that cannot be sent is dropped: the station goes on, and a watchdog that
// misses its signs of life restarts it, which is what it is for.
class DatagramNotifier : public ServiceNotifier {
 public:
  DatagramNotifier(int fd, const sockaddr_un& address, socklen_t length, double watchdog)
      : fd_(fd), address_(address), length_(length), watchdog_(watchdog) {}
  ~DatagramNotifier() override { ::close(fd_); }
  DatagramNotifier(const DatagramNotifier&) = delete;
  DatagramNotifier& operator=(const DatagramNotifier&) = delete;

  void ready() override { send("READY=1"); }
  void alive() override { send("WATCHDOG=1"); }
  void stopping() override { send("STOPPING=1"); }
  double watchdogSeconds() const override { return watchdog_; }

 private:
  void send(const char* message) {
    ::sendto(fd_, message, std::strlen(message), MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address_),
             length_);
  }
  int fd_;
  sockaddr_un address_;
  socklen_t length_;
  double watchdog_;
};

}  // namespace

std::unique_ptr<ServiceNotifier> makeServiceNotifier(const std::string& socketName, const std::string& watchdogUsec) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path, or "@name" in the abstract namespace (a leading NUL byte).
  const bool abstract = !socketName.empty() && socketName[0] == '@';
  if (socketName.size() < 2 || (socketName[0] != '/' && !abstract) || socketName.size() >= sizeof(address.sun_path))
    return std::make_unique<NoServiceNotifier>();
  std::memcpy(address.sun_path, socketName.data(), socketName.size());
  if (abstract) address.sun_path[0] = '\0';
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketName.size() + (abstract ? 0 : 1));
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::make_unique<NoServiceNotifier>();
  char* end = nullptr;
  const unsigned long long usec = std::strtoull(watchdogUsec.c_str(), &end, 10);
  const double watchdog = end != watchdogUsec.c_str() && *end == '\0' ? static_cast<double>(usec) / 1e6 : 0;
  return std::make_unique<DatagramNotifier>(fd, address, length, watchdog);
}

std::unique_ptr<ServiceNotifier> makeSystemServiceNotifier() {
  const char* socketName = std::getenv("NOTIFY_SOCKET");
  const char* usec = std::getenv("WATCHDOG_USEC");
  auto notifier = makeServiceNotifier(socketName ? socketName : "", usec ? usec : "");
  // Programs the station starts (a printer command) must not speak for it.
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("WATCHDOG_USEC");
  ::unsetenv("WATCHDOG_PID");
  return notifier;
}

}  // namespace kvt
