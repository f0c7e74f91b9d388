// The port address of a KVT.CNF "C" line.
//
// Three forms:
//   COMn:speed,parity,data,stop[,options]   n = 1 or 2: /dev/ttyS0, /dev/ttyS1
//   /dev/path:speed,parity,data,stop[,...]   any serial device or pseudo-terminal;
//                                           the path ends at the first ":"
//   TCP:host:port[,options]                 a TNC reached over the network
//   AGW:host:port[:n]                       a software TNC (direwolf) over its
//                                           AGW port; n = radio port, 1 = first
//   KISS:device:speed[:n][,options]         a KISS TNC on a serial device, 8N1
//                                           at speed; n = KISS port 0-15 (0)
//   KISSTCP:host:port[:n][,options]         a KISS TNC over TCP
// The KISS options (either case, "NAME=value"): PACLEN (1-256, 256),
// MAXFRAME (1-7, 4), FRACK (s, 1-60, 3), RETRY (1-99, 10), RESPTIME (ms,
// 0-10000, 0 = chosen from the bit rate), CHECK (s, 0-3600, 180; 0 = no idle
// poll), BAUD (the channel's bit rate, 50-1000000, 1200), and the parameters
// sent to the TNC at open only when given: TXDELAY, SLOTTIME, TXTAIL (ms,
// 0-2550, sent in 10 ms units), PERSIST (0-255), DUPLEX (0 or 1).
// Empty fields take the defaults 300 bits/s, parity E, 7 data bits, 1 stop bit
// (2 at 110 bits/s and below, 1.5 with 5 data bits there). Options RS, CS, DS,
// CD, OP (optional milliseconds), RB, TB (optional bytes), LF, ASC, BIN, PE are
// accepted in either case, blanks skipped; only LF changes the bytes sent: a
// line feed follows every carriage return.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

// The link settings of a KISS port; -1: a KISS parameter not given.
struct KissOptions {
  int paclen = 256;
  int maxFrame = 4;
  int frack = 3;       // s
  int retry = 10;
  int respTimeMs = 0;  // 0: from the bit rate
  int check = 180;     // s; 0: none
  int baud = 1200;
  int txDelayMs = -1;
  int persist = -1;
  int slotTimeMs = -1;
  int txTailMs = -1;
  int duplex = -1;
};

struct PortAddress {
  enum class Kind { Serial, Tcp, Agw, Kiss, KissTcp };
  Kind kind = Kind::Serial;
  std::string device;     // serial: the device path
  int portNumber = 0;     // 1 or 2 for the COM form, 0 otherwise
  int speed = 300;        // bits per second
  char parity = 'E';      // N, O, E, M, S
  int dataBits = 7;       // 5-8
  double stopBits = 1;    // 1, 1.5, 2
  bool lineFeed = false;  // the LF option
  std::string host;       // TCP, AGW
  int tcpPort = 0;        // TCP, AGW
  int radioPort = 1;      // AGW: 1 = the server's first radio channel
  std::string myCall;     // AGW, KISS: the station's own call
  int kissPort = 0;       // KISS: 0-15
  KissOptions kiss;       // KISS
};

// Parses text (the "C" line without its "C"). On failure returns a station
// error number (kErrBadFileName for a form it cannot read, kErrInvalidArgument
// for a field out of range) and sets message to a clear English sentence.
int parsePortAddress(std::string_view text, PortAddress& out, std::string& message);

// Applies the LF option: a line feed after every carriage return.
std::string wireBytes(std::string_view text, bool lineFeed);

// An AGW link registers the station's own call, and a KISS link makes its
// connections in it: the "H" line's MYCALL, blanks dropped, in upper case.
// Fails (kErrInvalidArgument, with a message) when there is none or it
// cannot be an AX.25 call; other kinds need none.
int completePortAddress(PortAddress& address, std::string_view myCall, std::string& message);

// A KISS kind (KISS or KISSTCP).
inline bool isKiss(const PortAddress& a) { return a.kind == PortAddress::Kind::Kiss || a.kind == PortAddress::Kind::KissTcp; }

// Where the link goes, for messages: the device path or host:port.
std::string portPlace(const PortAddress& address);

}  // namespace kvt
