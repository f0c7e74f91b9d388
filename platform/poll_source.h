// Something besides the keys and the link that the one poll() wait serves
// while it waits (the status page's server): one descriptor, a deadline of
// its own, and the work to do when either comes. It is served inside the
// wait and the wait goes on, so it never shortens the loop's pass.
#pragma once

namespace kvt {

class PollSource {
 public:
  virtual ~PollSource() = default;
  // The descriptor whose readability wakes the wait; -1: none.
  virtual int pollFd() const = 0;
  // Monotonic seconds by which serve() must run even without an event;
  // infinity: none.
  virtual double nextDeadline() const = 0;
  // Does what is due now; never blocks.
  virtual void serve() = 0;
};

}  // namespace kvt
