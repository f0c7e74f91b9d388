// Notes waiting to sound. The one wait (Waiter) switches each note on and
// off at its deadline, so a tune never holds the program up: the station
// goes on reading the TNC and the keys while the speaker sounds.
#pragma once

#include <limits>
#include <vector>

#include "platform/tone.h"

namespace kvt {

class ToneSchedule {
 public:
  // More than this much sound already waiting and a new tune is dropped: a
  // busy channel offers clicks faster than they can sound one after the
  // other, and they would lag ever further behind the traffic.
  static constexpr double kMaxBacklogSeconds = 1.0;

  // Queues a tune's notes after those already waiting and starts the first
  // one now when nothing sounds. False when the tune was dropped.
  bool queue(const std::vector<Note>& notes, ToneOutput& out, double now);
  // Switches the sound for every deadline reached by now.
  void serve(double now);
  // The next moment serve() has something to do (infinity: nothing).
  double nextDeadline() const;
  bool idle() const { return !sounding_ && waiting() == 0; }

 private:
  void start(const Note& note, double at);
  size_t waiting() const { return notes_.size() - next_; }

  ToneOutput* out_ = nullptr;
  // The notes not yet started are notes_ from next_ on. A vector, not a
  // deque: a station that never sounds allocates nothing for them.
  std::vector<Note> notes_;
  size_t next_ = 0;
  bool sounding_ = false;
  double offAt_ = 0;   // the end of the note that sounds
  double nextAt_ = -std::numeric_limits<double>::infinity();  // the start of the next note
  double queuedUntil_ = -std::numeric_limits<double>::infinity();  // the end of the last queued note
};

}  // namespace kvt
