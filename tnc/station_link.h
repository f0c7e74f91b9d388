// The link main() gives the station: at each open it takes the back end
// for the kind the "C" line names, from one table (kBackEnds): a serial
// device or TCP TNC, a software TNC over AGW, or a KISS TNC (serial or TCP).
#pragma once

#include <array>
#include <memory>

#include "platform/clock.h"
#include "platform/serial_link.h"

namespace kvt {

class ByteStream;

class StationLink : public SerialLink {
 public:
  // The back ends, in the order the constructor takes them.
  enum class BackEnd { Direct, Agw, Kiss };
  struct Route {
    PortAddress::Kind kind;
    BackEnd backEnd;
  };
  // Every kind of port and the back end that speaks to it; a new kind of
  // port is one row.
  static constexpr std::array<Route, 5> kBackEnds{{
      {PortAddress::Kind::Serial, BackEnd::Direct},
      {PortAddress::Kind::Tcp, BackEnd::Direct},
      {PortAddress::Kind::Agw, BackEnd::Agw},
      {PortAddress::Kind::Kiss, BackEnd::Kiss},
      {PortAddress::Kind::KissTcp, BackEnd::Kiss},
  }};

  StationLink(std::unique_ptr<SerialLink> direct, std::unique_ptr<SerialLink> agw, std::unique_ptr<SerialLink> kiss);
  int open(const PortAddress& address, std::string& message) override;
  void close() override { active_->close(); }
  bool isOpen() const override { return active_->isOpen(); }
  int write(std::string_view bytes) override { return active_->write(bytes); }
  int available(size_t& count) override { return active_->available(count); }
  int readByte(uint8_t& byte) override { return active_->readByte(byte); }
  int peek(std::string_view& waiting) override { return active_->peek(waiting); }
  void consume(size_t n) override { active_->consume(n); }
  int pollFd() const override { return active_->pollFd(); }
  bool keepsTime() const override { return active_->keepsTime(); }
  double nextDeadline() const override { return active_->nextDeadline(); }
  void serve() override { active_->serve(); }
  bool takeLinkLoss() override { return active_->takeLinkLoss(); }
  std::string takeNote() override { return active_->takeNote(); }
  bool setTransparent(bool on) override { return active_->setTransparent(on); }
  int openingFd(bool& writable) const override { return active_->openingFd(writable); }

 private:
  SerialLink* backEndFor(PortAddress::Kind kind) const;

  std::array<std::unique_ptr<SerialLink>, 3> backEnds_;  // by BackEnd
  SerialLink* active_;
};

// The real parts: termios and TCP links, AGW over a TCP stream, KISS over a
// TCP or serial stream.
std::unique_ptr<SerialLink> makeStationLink(const Clock& clock);

}  // namespace kvt
