// Fuzz target: any text as the port line of KVT.CNF.
#include <cmath>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/port_spec.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

// Compares the fields one by one. A field added to PortSpec has to be added here as well, or the
// refusal and repeat checks below will not notice it.
bool sameSpec(const PortSpec& a, const PortSpec& b) {
  return a.kind == b.kind && a.device == b.device && a.portNumber == b.portNumber && a.speed == b.speed &&
         a.parity == b.parity && a.dataBits == b.dataBits && a.stopBits == b.stopBits && a.lineFeed == b.lineFeed &&
         a.host == b.host && a.tcpPort == b.tcpPort && a.radioPort == b.radioPort;
}

// Requires of a refusal a known error number, a message and a default spec, and of a success no
// message and fields in range.
void check(std::string_view text) {
  PortSpec spec;
  spec.speed = -1;  // whatever the caller held must not leak into the result
  // Success has to clear this text, or it is reported below as a message on success.
  std::string message = "stale";
  const int err = parsePortSpec(text, spec, message);

  if (err != kOk) {
    if (err != kErrBadFileName && err != kErrInvalidArgument) fuzz::fail("port spec: unexpected error number");
    if (message.empty()) fuzz::fail("port spec: a refusal without a message");
    // The speed of -1 set above counts here too: a refusal has to put the default back.
    if (!sameSpec(spec, PortSpec{})) fuzz::fail("port spec: a refusal left a half-filled spec");
    // The checks below apply to accepted text only.
    return;
  }
  if (!message.empty()) fuzz::fail("port spec: a message on success");
  if (spec.parity != 'N' && spec.parity != 'O' && spec.parity != 'E' && spec.parity != 'M' && spec.parity != 'S')
    fuzz::fail("port spec: parity out of range");
  if (spec.dataBits < 5 || spec.dataBits > 8) fuzz::fail("port spec: data bits out of range");
  if (spec.stopBits != 1 && spec.stopBits != 1.5 && spec.stopBits != 2) fuzz::fail("port spec: stop bits out of range");
  if (spec.speed < 50 || spec.speed > 921600) fuzz::fail("port spec: speed out of range");
  // A network link needs a host and a port and no device. Every other kind is held to the opposite
  // in the else branch.
  if (spec.kind == PortSpec::Kind::Tcp || spec.kind == PortSpec::Kind::Agw) {
    if (spec.host.empty() || spec.tcpPort < 1 || spec.tcpPort > 65535) fuzz::fail("port spec: TCP without host or port");
    if (!spec.device.empty() || spec.portNumber != 0) fuzz::fail("port spec: TCP with a device");
    // Only AGW may choose a radio port, so on a Tcp link it must still be 1.
    if (spec.kind == PortSpec::Kind::Tcp && spec.radioPort != 1) fuzz::fail("port spec: a radio port on a TCP link");
    if (spec.radioPort < 1 || spec.radioPort > 255) fuzz::fail("port spec: AGW radio port out of range");
  } else {
    // A colon ends the device path, so one inside it means a wrong split.
    if (spec.device.empty() || spec.device.find(':') != std::string::npos) fuzz::fail("port spec: bad device path");
    if (spec.portNumber < 0 || spec.portNumber > 2) fuzz::fail("port spec: COM number out of range");
    if (spec.tcpPort != 0 || !spec.host.empty()) fuzz::fail("port spec: a serial port with a host");
  }

  // The same text always reads the same way.
  PortSpec again;
  std::string message2;
  // The second parse starts from a default spec, not from speed -1, so a difference also reveals a
  // field the parser left unset.
  if (parsePortSpec(text, again, message2) != kOk || !sameSpec(spec, again)) fuzz::fail("port spec: not repeatable");
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(port_spec) {
  // The view carries its size, so zero bytes within the input are read as part of the text.
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
