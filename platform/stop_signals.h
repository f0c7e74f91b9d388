// SIGTERM, SIGHUP and SIGINT as the operator's Escape. The station then ends
// in order (the TNC link dropped, KVT.CAN written, the terminal restored)
// instead of dying in the middle of a write. Wraps the real keyboard: once a
// signal has come, every read gives Escape and the keyboard counts as ended,
// so any dialogue under way unwinds to the main loop, which ends the program.
#pragma once

#include <signal.h>

#include <optional>

#include "platform/keyboard.h"

namespace kvt {

class StopSignals : public Keyboard {
 public:
  // Blocks the three signals for the process and receives them through a
  // signalfd; the old signal mask comes back in the destructor.
  explicit StopSignals(Keyboard& keys);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  std::optional<Key> poll() override;
  // One descriptor that is readable when a key or a signal waits.
  int pollFd() const override { return epollFd_; }
  bool alive() const override { return !stopped_ && keys_.alive(); }
  bool stopped() const { return stopped_; }

 private:
  bool signalArrived();

  Keyboard& keys_;
  sigset_t oldMask_{};
  int signalFd_ = -1;
  int epollFd_ = -1;
  int watchedKeyFd_ = -1;
  bool stopped_ = false;
};

}  // namespace kvt
