// The byte link to the TNC: a serial device, a TCP connection, or a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "platform/port_address.h"

namespace kvt {

class SerialLink {
 public:
  virtual ~SerialLink() = default;
  // Opens the link described by address (closing any earlier one). Returns 0 or
  // a station error number; message then says what went wrong.
  virtual int open(const PortAddress& address, std::string& message) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Writes all bytes as given (the LF option is applied by the caller).
  virtual int write(std::string_view bytes) = 0;
  // Sets count to the number of bytes that can be read without waiting.
  // A device that failed or reached end of data returns kErrDeviceIo.
  virtual int available(size_t& count) = 0;
  // Takes one waiting byte; kErrDeviceIo when none can be read.
  virtual int readByte(uint8_t& byte) = 0;
  // Shows the bytes that can be read without waiting, in order, without
  // taking them: the view holds until the next call on the link, and the
  // caller takes what it used with consume(); the rest stays in the link.
  // A device that failed or reached end of data returns kErrDeviceIo once
  // nothing waits (as available does).
  virtual int peek(std::string_view& waiting) = 0;
  // Takes the first n bytes of what the last peek showed.
  virtual void consume(size_t n) = 0;
  // Descriptor to wait on with poll(), -1 when there is none.
  virtual int pollFd() const = 0;

  // A link that runs a protocol of its own (acknowledgements, timers) needs
  // time while the station reads nothing. The waiter watches pollFd() for it
  // at every wait, wakes at nextDeadline() (monotonic seconds, +infinity for
  // none) and calls serve() then and whenever bytes arrived: it takes what
  // came, runs the timers that are due and sends what they call for, keeping
  // text for the station until it reads. Plain links need neither.
  virtual bool keepsTime() const { return false; }
  virtual double nextDeadline() const { return std::numeric_limits<double>::infinity(); }
  virtual void serve() {}
  // True once for each loss of the radio link that the link itself knows
  // for certain (a software TNC's report of the disconnect, which no text
  // from the far station can imitate); a plain serial TNC knows none.
  virtual bool takeLinkLoss() { return false; }
  // A line the link itself has for the station's log (a stranger's frames
  // ignored, frames lost before they were read), oldest first; empty when
  // there is none.
  virtual std::string takeNote() { return {}; }
  // The conversation made 8-bit clean (on) or back to text (off): while on,
  // every byte written is data, ETX and CR included, and goes out as it is
  // written (the TNC2's TRANS mode; a forwarding session's binary frames).
  // False when the link cannot: a command-mode TNC on a serial line, whose
  // ETX is its command escape.
  virtual bool setTransparent(bool on) {
    (void)on;
    return false;
  }
  // While an open is under way (a network connect, a server's answer to
  // the registration): the descriptor whose readiness moves it on (for
  // writing when writable is set, else for reading), -1 when none. open() returns 0 with isOpen()
  // false meanwhile; the caller calls open() again once it is ready.
  virtual int openingFd(bool& writable) const {
    writable = false;
    return -1;
  }
};

// Opens serial devices and TCP links as address.kind says; exclusive use of a
// serial device (a second program cannot open the same TNC).
std::unique_ptr<SerialLink> makeSystemLink();

}  // namespace kvt
