// Telling a service manager how the station is doing: "ready" once, then a
// regular sign of life for its watchdog. The system form speaks systemd's
// notification protocol: one datagram of text ("READY=1", "WATCHDOG=1",
// "STOPPING=1") to the AF_UNIX socket named by $NOTIFY_SOCKET (a path, or
// "@name" for the abstract namespace). Without $NOTIFY_SOCKET, or when it
// cannot be used, nothing is sent and nothing else changes.
#pragma once

#include <memory>
#include <string>

namespace kvt {

class ServiceNotifier {
 public:
  virtual ~ServiceNotifier() = default;
  // The station is up (its first screen shown).
  virtual void ready() = 0;
  // A sign of life for the watchdog.
  virtual void alive() = 0;
  // An orderly stop has begun.
  virtual void stopping() = 0;
  // The watchdog's time-out in seconds, 0 when there is no watchdog.
  virtual double watchdogSeconds() const = 0;
};

// Sends nothing: a station not started by a service manager.
class NoServiceNotifier : public ServiceNotifier {
 public:
  void ready() override {}
  void alive() override {}
  void stopping() override {}
  double watchdogSeconds() const override { return 0; }
};

// The notification socket and the watchdog time-out as given (the values of
// $NOTIFY_SOCKET and $WATCHDOG_USEC); a notifier that sends nothing when the
// socket is empty or unusable.
std::unique_ptr<ServiceNotifier> makeServiceNotifier(const std::string& socketName, const std::string& watchdogUsec);
// The same from the process's environment.
std::unique_ptr<ServiceNotifier> makeSystemServiceNotifier();

}  // namespace kvt
