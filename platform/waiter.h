// The one place that waits. The main loop asks it to wait for the next key,
// the next byte from the TNC or a deadline; pauses sleep through it. The
// notes of a tune are switched on and off at their deadlines inside every
// wait and pause, so a tune never holds the program up.
// Before blocking it hands the screen model to the display, so what the
// operator sees is always current.
#pragma once

#include <functional>

#include "platform/poll_source.h"
#include "platform/tone_schedule.h"

namespace kvt {

class Clock;
class FakeClock;
class Keyboard;
class SerialLink;

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Returns when a key waits, when watchLink is set and the link has bytes
  // (or fails, or an open under way can move on), at the monotonic deadline, or at the next deadline of a
  // note. Returns false when nothing can ever arrive (no input left, no
  // note, infinite deadline), so callers do not hang.
  virtual bool waitUntil(double monotonicDeadline, bool watchLink) = 0;
  // Sleeps for a fixed time (sendPause, notes of a tune).
  virtual void pause(double seconds) = 0;
  // Called before every block: draws the screen.
  std::function<void()> beforeBlock;
  // The notes waiting to sound.
  ToneSchedule tones;
  // Served inside every wait (the status page); nullptr: none. Its events
  // and deadlines do not end the wait.
  PollSource* side = nullptr;
};

// poll() on the keyboard's and the link's descriptors.
class PollWaiter : public Waiter {
 public:
  PollWaiter(Clock& clock, Keyboard& keyboard, SerialLink& link);
  bool waitUntil(double monotonicDeadline, bool watchLink) override;
  void pause(double seconds) override;

  // Called every keyWaitSeconds while a wait without deadline (the operator
  // taking his time over a key) goes on: the watchdog's sign of life, as
  // the process is waiting and not hung. Unset: such a wait just blocks.
  std::function<void()> duringKeyWait;
  double keyWaitSeconds = 0;

 private:
  Clock& clock_;
  Keyboard& keyboard_;
  SerialLink& link_;
};

// For tests: never sleeps. When a key or a byte is ready it returns at once;
// otherwise it moves the fake clock to the deadline. A test's hook may run at
// every wait (to script a TNC that answers later).
class FakeWaiter : public Waiter {
 public:
  FakeWaiter(FakeClock& clock, Keyboard& keyboard, SerialLink& link);
  bool waitUntil(double monotonicDeadline, bool watchLink) override;
  void pause(double seconds) override;

  double totalPaused = 0;
  int waits = 0;
  std::function<void()> onWait;

 private:
  FakeClock& clock_;
  Keyboard& keyboard_;
  SerialLink& link_;
};

// Waits for one key without echo: the waiting key read of the station.
struct Key;
Key waitForKey(Keyboard& keyboard, Waiter& waiter);

}  // namespace kvt
