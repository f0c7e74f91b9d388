#include "tnc/tnc_link.h"

#include <string>

#include "core/error_places.h"
#include "core/journal.h"
#include "core/notices.h"
#include "core/station.h"
#include "core/wire.h"
#include "platform/errors.h"

namespace kvt {
namespace {

constexpr double kReopenSeconds = 1;

}  // namespace

bool openPort(Station& station) {
  std::string message;
  const int err = station.io.link.open(station.port, message);
  if (err != 0) {
    // One KVT.ERR line per outage: the station retries every second and
    // would otherwise fill the disk while a device stays unplugged.
    // The line names the device or host, and why when the link said so.
    const std::string where = portPlace(station.port);
    const std::string about =
        message.empty() ? where : message.find(where) != std::string::npos ? message : where + ": " + message;
    if (!station.health.linkTrouble) station.journal.error(err, place::kOpenPort, station.lineBuffer, about);
    station.health.linkTrouble = true;
    station.notices.port =
        fitPathNotice("Porta non disponibile, riprovo: " + (message.empty() ? where + ": " + errorText(err) : message),
                      where);
    showNotices(station.io.screen, station.notices);
    return false;
  }
  station.health.writeTrouble = false;  // a write to the new link that fails is news
  // A link that is still coming up (a server yet to confirm the
  // registration) is tried again by the loop.
  if (!station.io.link.isOpen()) return false;
  if (!station.notices.port.empty()) {
    station.notices.port.clear();
    showNotices(station.io.screen, station.notices);
  }
  return true;
}

void maintainLink(Station& station) {
  // Never reopened once the program is ending.
  if (station.io.link.isOpen() || station.stopRequested) return;
  const double now = station.io.clock.monotonic();
  // An open under way is moved on at every pass (the wait wakes when it can
  // move); a new one is tried at most once a second.
  bool writable = false;
  const bool opening = station.io.link.openingFd(writable) >= 0;
  if (!opening && now - station.loop.lastReopen < kReopenSeconds) return;
  if (!opening) station.loop.lastReopen = now;
  // A TNC that comes back (re-plugged, restarted, replaced) may have lost
  // its settings and its monitor: the set-up goes out again, and the next
  // monitor step switches the monitor on. During a call it would land in
  // the conversation, so it waits for the call's end.
  if (!openPort(station)) return;
  if (station.call.callActive) {
    station.loop.setUpAfterCall = true;
  } else {
    station.call.tncInitialised = false;
    station.call.monitorOn = false;
  }
}

void setUpTnc(Station& station) {
  CallState& call = station.call;
  if (station.loop.setUpAfterCall && !call.callActive) {
    station.loop.setUpAfterCall = false;
    call.tncInitialised = false;
    call.monitorOn = false;
  }
  if (call.tncInitialised || !station.io.link.isOpen()) return;
  const ReceiveMode before = station.wire.receive();
  station.wire.receiveOff();
  station.wire.sendLine("CONO OFF\r");
  station.wire.sendLine("CR ON\r");
  call.tncInitialised = true;
  station.wire.pause();
  if (station.config.tncKind == 'K') station.wire.sendLine("MON ON\r");
  // The notification is off for the set-up only: the main screen (drawn
  // before it) or a call already waiting for its answer (the port opened
  // late) had it on.
  station.wire.setReceive(before);
}

void disconnectTnc(Station& station) {
  if (!station.call.tncReady) return;
  station.io.screen.clear();
  station.wire.sendChars(std::string(1, kEtx));
  station.wire.pause();
  station.wire.sendChars("D\r");
}

}  // namespace kvt
