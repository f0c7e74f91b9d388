// Writing to the TNC's link, and the setting of the receive notification:
// what every subsystem that speaks to the TNC or the BBS stands on.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/journal.h"
#include "platform/port_address.h"
#include "platform/screen.h"
#include "platform/serial_link.h"
#include "platform/waiter.h"

namespace kvt {

inline constexpr char kEtx = 3;
inline constexpr char kCr = 13;
// The fixed pause after some commands, long enough for a TNC to take the
// command before it (through the waiter, so tests do not wait).
inline constexpr double kSendPauseSeconds = 0.2;

// The receive notification: On runs the receive handler whenever bytes wait;
// Held and Off leave the bytes waiting in the link until it is On again.
enum class ReceiveMode { On, Held, Off };

// How the link is doing, for one KVT.ERR line an outage: the reader sets
// linkTrouble while opens or reads fail, the wire writeTrouble while writes
// do.
struct LinkHealth {
  bool linkTrouble = false;
  bool writeTrouble = false;
};

class Wire {
 public:
  Wire(SerialLink& link, Screen& screen, Waiter& waiter, Journal& journal, const PortAddress& port,
       LinkHealth& health)
      : link_(link), screen_(screen), waiter_(waiter), journal_(journal), port_(port), health_(health) {}
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  // The text, then CR (and LF with the port's LF option). Write failures
  // are logged, once an outage.
  void sendLine(std::string_view text);
  // The text one byte at a time, each shown on the screen (CR as a line end).
  void sendChars(std::string_view text);
  void pause();
  // A pause of its own length (a TNC's guard time), through the waiter.
  void pauseFor(double seconds) { waiter_.pause(seconds); }
  // Bytes as they are, none added or changed (a forwarding session's
  // frames over an 8-bit clean link).
  void sendBytes(std::string_view bytes);
  const PortAddress& port() const { return port_; }

  void receiveOn() { receive_ = ReceiveMode::On; }
  void receiveHold() { receive_ = ReceiveMode::Held; }
  void receiveOff() { receive_ = ReceiveMode::Off; }
  ReceiveMode receive() const { return receive_; }
  // Puts back a mode read before (a nested wait that must not change it).
  void setReceive(ReceiveMode mode) { receive_ = mode; }
  // Bytes written to the link so far (a call's summary counts its own).
  uint64_t bytesSent() const { return bytesSent_; }

 private:
  void write(std::string_view bytes);
  void sendRaw(std::string_view bytes, bool lineEnds);

  SerialLink& link_;
  Screen& screen_;
  Waiter& waiter_;
  Journal& journal_;
  const PortAddress& port_;
  LinkHealth& health_;
  ReceiveMode receive_ = ReceiveMode::Off;
  uint64_t bytesSent_ = 0;
};

}  // namespace kvt
