#include "tnc/receive_notification.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/error_places.h"
#include "core/journal.h"
#include "core/station.h"
#include "core/wire.h"

namespace kvt {
namespace {

// Read failure: the device is gone (unplugged adapter, closed pseudo-
// terminal). The link is closed, the loop reopens it at most once a second
// and starts its next pass from step 1; lineBuffer keeps what it held.
void readFailed(Station& station, int err) {
  // A device that already failed a write is in the same outage.
  if (!station.health.linkTrouble && !station.health.writeTrouble) station.journal.error(err, place::kSerialRead, station.lineBuffer, portPlace(station.port));
  station.health.linkTrouble = true;
  station.io.link.close();
  station.loop.restartPass = true;
}

}  // namespace

void notifyReceived(Station& station, LineHandler handleLine) {
  if (station.wire.receive() != ReceiveMode::On || station.inReceiveHandler || !station.io.link.isOpen()) return;
  size_t count = 0;
  const int err = station.io.link.available(count);
  // A device that answers again ends the outage: its next failure is news.
  if (err == 0) station.health.linkTrouble = false;
  if (err != 0 || count > 0) readReceived(station, handleLine);
}

void readReceived(Station& station, LineHandler handleLine) {
  if (station.inReceiveHandler) return;
  station.inReceiveHandler = true;
  SerialLink& link = station.io.link;
  // A channel that never runs dry must not starve the keys, the stop
  // signals and the trigger: after a slice of work the rest stays in the
  // link for the next notification. The clock is read at each line end and
  // every so many bytes, not per byte.
  Clock& clock = station.io.clock;
  const double sliceEnd = clock.monotonic() + kReceiveSliceSeconds;
  int bytesSinceCheck = 0;
  // The bytes are looked at where the link holds them and taken in runs: a
  // run ends before each line goes to the handler (which may write to or
  // close the link) and when the notification stops, so what it did not
  // look at stays in the link.
  std::string_view waiting;
  size_t used = 0;
  auto take = [&] {
    if (used > 0) link.consume(used);
    station.bytesReceived += used;
    waiting = {};
    used = 0;
  };
  for (;;) {
    if (++bytesSinceCheck >= kBytesBetweenSliceChecks) {
      bytesSinceCheck = 0;
      if (clock.monotonic() >= sliceEnd) break;
    }
    if (used == waiting.size()) {
      take();
      if (!link.isOpen()) break;
      const int err = link.peek(waiting);
      if (err != 0) {
        readFailed(station, err);
        break;
      }
      if (waiting.empty()) break;
    }
    const std::string_view rest = waiting.substr(used);
    if (rest.front() == kCr) {
      ++used;
      station.lastByteWasCr = true;
      take();
      if (!handleLine(station)) break;
      bytesSinceCheck = kBytesBetweenSliceChecks;  // a line done: look at the clock
      continue;
    }
    // The bytes of a line up to its CR or the next look at the clock, as a
    // run: each counts towards the slice as if taken alone.
    const size_t most = std::min(rest.size(), static_cast<size_t>(kBytesBetweenSliceChecks - bytesSinceCheck));
    std::string_view run = rest.substr(0, most);
    run = run.substr(0, run.find(kCr));
    used += run.size();
    bytesSinceCheck += static_cast<int>(run.size()) - 1;
    // A TNC that ends its lines with CR LF would put the LF at the start of
    // every next line and defeat the BBS list test: an LF right after a CR
    // is dropped. Any other LF stays in the line.
    if (run.front() == '\n' && station.lastByteWasCr) run.remove_prefix(1);
    station.lastByteWasCr = false;
    std::string& line = station.lineBuffer;
    if (line.size() < kLineLimit) line.append(run.substr(0, kLineLimit - line.size()));
  }
  take();
  station.inReceiveHandler = false;
}

}  // namespace kvt
