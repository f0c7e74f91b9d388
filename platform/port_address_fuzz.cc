// Fuzz target: any text as the port line of KVT.CNF.
#include <cmath>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/port_address.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

// Compares the fields one by one, so a field added to PortAddress or KissOptions must be added
// here too, or neither check that uses this will see it differ. The double stopBits can be
// compared exactly, since 1, 1.5 and 2 have exact binary forms.
bool sameAddress(const PortAddress& a, const PortAddress& b) {
  return a.kind == b.kind && a.device == b.device && a.portNumber == b.portNumber && a.speed == b.speed &&
         a.parity == b.parity && a.dataBits == b.dataBits && a.stopBits == b.stopBits && a.lineFeed == b.lineFeed &&
         a.host == b.host && a.tcpPort == b.tcpPort && a.radioPort == b.radioPort && a.kissPort == b.kissPort &&
         a.kiss.paclen == b.kiss.paclen && a.kiss.maxFrame == b.kiss.maxFrame && a.kiss.frack == b.kiss.frack &&
         a.kiss.retry == b.kiss.retry && a.kiss.respTimeMs == b.kiss.respTimeMs && a.kiss.check == b.kiss.check &&
         a.kiss.baud == b.kiss.baud && a.kiss.txDelayMs == b.kiss.txDelayMs && a.kiss.persist == b.kiss.persist &&
         a.kiss.slotTimeMs == b.kiss.slotTimeMs && a.kiss.txTailMs == b.kiss.txTailMs && a.kiss.duplex == b.kiss.duplex;
}

// Holds one parse to its contract: a refusal gives a known error number, a message and a default
// address, and a success gives no message and fields within their ranges.
void check(std::string_view text) {
  PortAddress address;
  address.speed = -1;  // whatever the caller held must not leak into the result
  // Success must clear this text, or the empty-message check after the refusal branch reports it.
  std::string message = "stale";
  const int err = parsePortAddress(text, address, message);

  if (err != kOk) {
    if (err != kErrBadFileName && err != kErrInvalidArgument) fuzz::fail("port address: unexpected error number");
    if (message.empty()) fuzz::fail("port address: a refusal without a message");
    // The speed was set to -1 above, so a refusal passes only if the parser puts the default 300
    // back.
    if (!sameAddress(address, PortAddress{})) fuzz::fail("port address: a refusal left a half-filled address");
    // The range checks below hold for accepted text only: a default address has an empty device
    // and would fail them.
    return;
  }
  if (!message.empty()) fuzz::fail("port address: a message on success");
  if (address.parity != 'N' && address.parity != 'O' && address.parity != 'E' && address.parity != 'M' && address.parity != 'S')
    fuzz::fail("port address: parity out of range");
  if (address.dataBits < 5 || address.dataBits > 8) fuzz::fail("port address: data bits out of range");
  if (address.stopBits != 1 && address.stopBits != 1.5 && address.stopBits != 2) fuzz::fail("port address: stop bits out of range");
  if (address.speed < 50 || address.speed > 921600) fuzz::fail("port address: speed out of range");
  if (address.kissPort < 0 || address.kissPort > 15 || (!isKiss(address) && address.kissPort != 0))
    fuzz::fail("port address: KISS port out of range");
  const KissOptions& k = address.kiss;
  // A KISS parameter that was not given stays -1, so the upper bounds let it pass. The limit of
  // 2550 ms is 255 units of 10 ms.
  if (k.paclen < 1 || k.paclen > 256 || k.maxFrame < 1 || k.maxFrame > 7 || k.frack < 1 || k.retry < 1 || k.baud < 50 ||
      k.txDelayMs > 2550 || k.persist > 255 || k.slotTimeMs > 2550 || k.txTailMs > 2550 || k.duplex > 1 || k.duplex < -1)
    fuzz::fail("port address: KISS option out of range");
  if (address.kind == PortAddress::Kind::Kiss && (address.parity != 'N' || address.dataBits != 8 || address.stopBits != 1))
    fuzz::fail("port address: a KISS device not at 8N1");
  // The three network kinds need a host and a port and no device. Serial and Kiss take the other
  // branch, where the reverse holds.
  if (address.kind == PortAddress::Kind::Tcp || address.kind == PortAddress::Kind::Agw ||
      address.kind == PortAddress::Kind::KissTcp) {
    if (address.host.empty() || address.tcpPort < 1 || address.tcpPort > 65535) fuzz::fail("port address: TCP without host or port");
    if (!address.device.empty() || address.portNumber != 0) fuzz::fail("port address: TCP with a device");
    if (address.kind == PortAddress::Kind::Tcp && address.radioPort != 1) fuzz::fail("port address: a radio port on a TCP link");
    if (address.radioPort < 1 || address.radioPort > 255) fuzz::fail("port address: AGW radio port out of range");
  } else {
    // The path ends at the first colon, so a colon inside it means the text was split in the wrong
    // place.
    if (address.device.empty() || address.device.find(':') != std::string::npos) fuzz::fail("port address: bad device path");
    if (address.portNumber < 0 || address.portNumber > 2) fuzz::fail("port address: COM number out of range");
    if (address.tcpPort != 0 || !address.host.empty()) fuzz::fail("port address: a serial port with a host");
  }

  // The same text always reads the same way.
  PortAddress again;
  std::string message2;
  // This parse starts from a default address and an empty message, the first from speed -1 and
  // "stale", so equal results also show that the starting contents do not matter.
  if (parsePortAddress(text, again, message2) != kOk || !sameAddress(address, again)) fuzz::fail("port address: not repeatable");
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(port_address) {
  // The input is a view with an explicit size, so it may hold zero bytes and needs no terminator.
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
