// For tests: a service notifier that records each message and the
// monotonic time of the clock given when it was sent.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/service_notifier.h"

namespace kvt {

class FakeServiceNotifier : public ServiceNotifier {
 public:
  struct Sent {
    std::string message;
    double at;
  };
  explicit FakeServiceNotifier(const Clock& clock, double watchdog = 60) : clock_(clock), watchdog_(watchdog) {}
  void ready() override { record("READY=1"); }
  void alive() override { record("WATCHDOG=1"); }
  void stopping() override { record("STOPPING=1"); }
  double watchdogSeconds() const override { return watchdog_; }

  std::vector<Sent> sent;
  // Runs as each message is sent (to look at the station at that moment).
  std::function<void(const std::string&)> onSend;
  int count(const std::string& message) const {
    int n = 0;
    for (const Sent& s : sent) n += s.message == message;
    return n;
  }

 private:
  void record(const char* message) {
    sent.push_back({message, clock_.monotonic()});
    if (onSend) onSend(message);
  }
  const Clock& clock_;
  double watchdog_;
};

}  // namespace kvt
