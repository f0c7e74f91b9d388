#include "platform/tone_schedule.h"

#include <algorithm>
#include <cstddef>

namespace kvt {

bool ToneSchedule::queue(const std::vector<Note>& notes, ToneOutput& out, double now) {
  if (notes.empty()) return true;
  if (idle() && nextAt_ < now) nextAt_ = queuedUntil_ = now;
  if (queuedUntil_ - now > kMaxBacklogSeconds) return false;
  out_ = &out;
  // A channel that never falls silent would grow the buffer for ever: the
  // notes already started go once they are as many as those waiting.
  if (next_ > 0 && next_ >= waiting()) {
    notes_.erase(notes_.begin(), notes_.begin() + static_cast<std::ptrdiff_t>(next_));
    next_ = 0;
  }
  for (const Note& n : notes) {
    notes_.push_back(n);
    queuedUntil_ += n.duration;
  }
  serve(now);
  return true;
}

void ToneSchedule::serve(double now) {
  if (out_ == nullptr) return;
  for (;;) {
    if (sounding_ && now >= offAt_) {
      out_->sound(0);
      sounding_ = false;
    }
    if (sounding_ || waiting() == 0 || now < nextAt_) return;
    const Note note = notes_[next_++];
    if (waiting() == 0) {
      notes_.clear();
      next_ = 0;
    }
    // A note started late (the program was busy at its deadline) still
    // sounds its whole length; the notes after it move with it.
    const double at = std::max(nextAt_, now);
    queuedUntil_ += at - nextAt_;
    start(note, at);
  }
}

void ToneSchedule::start(const Note& note, double at) {
  nextAt_ = at + note.duration;
  if (note.frequency > 0 && note.sounding > 0) {
    out_->sound(note.frequency);
    sounding_ = true;
    offAt_ = at + note.sounding;
  }
}

double ToneSchedule::nextDeadline() const {
  if (sounding_) return offAt_;
  if (waiting() > 0) return nextAt_;
  return std::numeric_limits<double>::infinity();
}

}  // namespace kvt
