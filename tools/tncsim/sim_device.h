// What the program's loop drives: the simulated TNC on a serial line, or the
// simulated software TNC on an AGW port. Pure logic over bytes and
// milliseconds; the loop does the I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tncsim {

class SimDevice {
 public:
  virtual ~SimDevice() = default;
  // Bytes from the station.
  virtual void receive(std::string_view bytes, int64_t nowMs) = 0;
  // Fires what is due.
  virtual void tick(int64_t nowMs) = 0;
  // The next time tick has work, -1 for none.
  virtual int64_t nextDeadline() const = 0;
  // Up to max bytes of pending output.
  virtual std::string takeOutput(size_t max, int64_t nowMs) = 0;
  virtual bool hasOutput() const = 0;
  // Whether a station is on the line, and whether output is backed up.
  virtual void setStationPresent(bool present, int64_t nowMs) = 0;
  virtual void setLinkBacklog(bool backlog) = 0;
};

}  // namespace tncsim
