// The port address of a KVT.CNF "C" line.
//
// Three forms:
//   COMn:speed,parity,data,stop[,options]   n = 1 or 2: /dev/ttyS0, /dev/ttyS1
//   /dev/path:speed,parity,data,stop[,...]   any serial device or pseudo-terminal;
//                                           the path ends at the first ":"
//   TCP:host:port[,options]                 a TNC reached over the network
//   AGW:host:port[:n]                       a software TNC (direwolf) over its
//                                           AGW port; n = radio port, 1 = first
// Empty fields take the defaults 300 bits/s, parity E, 7 data bits, 1 stop bit
// (2 at 110 bits/s and below, 1.5 with 5 data bits there). Options RS, CS, DS,
// CD, OP (optional milliseconds), RB, TB (optional bytes), LF, ASC, BIN, PE are
// accepted in either case, blanks skipped; only LF changes the bytes sent: a
// line feed follows every carriage return.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

struct PortAddress {
  enum class Kind { Serial, Tcp, Agw };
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
  std::string myCall;     // AGW: the call registered with the server
};

// Parses text (the "C" line without its "C"). On failure returns a station
// error number (kErrBadFileName for a form it cannot read, kErrInvalidArgument
// for a field out of range) and sets message to a clear English sentence.
int parsePortAddress(std::string_view text, PortAddress& out, std::string& message);

// Applies the LF option: a line feed after every carriage return.
std::string wireBytes(std::string_view text, bool lineFeed);

// An AGW link registers the station's own call: the "H" line's MYCALL,
// blanks dropped, in upper case. Fails (kErrInvalidArgument, with a message)
// when there is none or it cannot be an AX.25 call; other kinds need none.
int completePortAddress(PortAddress& address, std::string_view myCall, std::string& message);

// Where the link goes, for messages: the device path or host:port.
std::string portPlace(const PortAddress& address);

}  // namespace kvt
