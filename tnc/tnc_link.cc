#include "tnc/tnc_link.h"

#include <string>

#include "core/error_places.h"
#include "core/logs.h"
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
  LoopState& loop = station.loop;
  if (err != 0) {
    // One KVT.ERR line per outage: the station retries every second and
    // would otherwise fill the disk while a device stays unplugged.
    if (!loop.linkTrouble) logError(station, err, place::kOpenPort);
    loop.linkTrouble = true;
    const std::string where = portPlace(station.port);
    loop.portNotice = "Porta non disponibile, riprovo: " + (message.empty() ? where + ": " + errorText(err) : message);
    showNotices(station);
    return false;
  }
  loop.writeTrouble = false;  // a write to the new link that fails is news
  // A link that is still coming up (a server yet to confirm the
  // registration) is tried again by the loop.
  if (!station.io.link.isOpen()) return false;
  if (!loop.portNotice.empty()) {
    loop.portNotice.clear();
    showNotices(station);
  }
  return true;
}

void maintainLink(Station& station) {
  if (station.io.link.isOpen()) return;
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
  const ReceiveMode before = station.receive;
  receiveOff(station);
  sendLine(station, "CONO OFF\r");
  sendLine(station, "CR ON\r");
  call.tncInitialised = true;
  sendPause(station);
  if (station.config.tncKind == 'K') sendLine(station, "MON ON\r");
  // The notification is off for the set-up only: the main screen (drawn
  // before it) or a call already waiting for its answer (the port opened
  // late) had it on.
  station.receive = before;
}

void disconnectTnc(Station& station) {
  if (!station.call.tncReady) return;
  station.io.screen.clear();
  sendChars(station, std::string(1, kEtx));
  sendPause(station);
  sendChars(station, "D\r");
}

}  // namespace kvt
