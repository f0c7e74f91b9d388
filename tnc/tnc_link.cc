#include "tnc/tnc_link.h"

#include <string>

#include "core/error_places.h"
#include "platform/errors.h"

namespace kvt {
namespace {

constexpr double kReopenSeconds = 1;

}  // namespace

bool LinkKeeper::openPort() {
  std::string message;
  const int err = link_.open(port_, message);
  if (err != 0) {
    // One KVT.ERR line per outage: the station retries every second and
    // would otherwise fill the disk while a device stays unplugged.
    // The line names the device or host, and why when the link said so.
    const std::string where = portPlace(port_);
    const std::string about =
        message.empty() ? where : message.find(where) != std::string::npos ? message : where + ": " + message;
    if (!health_.linkTrouble) journal_.error(err, place::kOpenPort, {}, about);
    health_.linkTrouble = true;
    notices_.port = fitPathNotice(
        "Porta non disponibile, riprovo: " + (message.empty() ? where + ": " + errorText(err) : message), where);
    showNotices(screen_, notices_);
    return false;
  }
  health_.writeTrouble = false;  // a write to the new link that fails is news
  // A link that is still coming up (a server yet to confirm the
  // registration) is tried again by the loop.
  if (!link_.isOpen()) return false;
  if (!notices_.port.empty()) {
    notices_.port.clear();
    showNotices(screen_, notices_);
  }
  return true;
}

bool LinkKeeper::maintainLink(bool callActive) {
  if (link_.isOpen()) return false;
  const double now = clock_.monotonic();
  // An open under way is moved on at every pass (the wait wakes when it can
  // move); a new one is tried at most once a second.
  bool writable = false;
  const bool opening = link_.openingFd(writable) >= 0;
  if (!opening && now - setup_.lastReopen < kReopenSeconds) return false;
  if (!opening) setup_.lastReopen = now;
  // A TNC that comes back (re-plugged, restarted, replaced) may have lost
  // its settings and its monitor: the set-up goes out again, and the next
  // monitor step switches the monitor on. During a call it would land in
  // the conversation, so it waits for the call's end.
  if (!openPort()) return false;
  if (callActive) {
    setup_.setUpAfterCall = true;
  } else {
    setup_.tncInitialised = false;
    setup_.monitorOn = false;
  }
  return true;
}

void setUpTnc(TncSetup& setup, const SerialLink& link, Wire& wire, char tncKind, bool callActive) {
  if (setup.setUpAfterCall && !callActive) {
    setup.setUpAfterCall = false;
    setup.tncInitialised = false;
    setup.monitorOn = false;
  }
  if (setup.tncInitialised || !link.isOpen()) return;
  const ReceiveMode before = wire.receive();
  wire.receiveOff();
  wire.sendLine("CONO OFF\r");
  wire.sendLine("CR ON\r");
  setup.tncInitialised = true;
  wire.pause();
  if (tncKind == 'K') wire.sendLine("MON ON\r");
  // The notification is off for the set-up only: the main screen (drawn
  // before it) or a call already waiting for its answer (the port opened
  // late) had it on.
  wire.setReceive(before);
}

void disconnectTnc(Wire& wire, Screen& screen, bool tncReady) {
  if (!tncReady) return;
  screen.clear();
  hangUp(wire, HangUp::AtExit);
}

void hangUp(Wire& wire, HangUp when) {
  const std::string etx(1, kEtx);
  switch (when) {
    case HangUp::AtExit:
      wire.sendChars(etx);
      wire.pause();
      wire.sendChars("D\r");
      return;
    case HangUp::AfterFailure:
      wire.sendChars(etx);
      wire.sendChars("D\r");
      return;
    case HangUp::AfterBusy:
      wire.sendLine(etx);
      wire.sendLine("D\r");
      return;
    case HangUp::AfterTimeOut:
      wire.sendLine(etx);
      wire.sendLine("d");
      return;
  }
}

}  // namespace kvt
