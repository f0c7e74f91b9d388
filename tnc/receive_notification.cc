#include "tnc/receive_notification.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/error_places.h"
#include "core/journal.h"
#include "core/wire.h"
#include "platform/clock.h"
#include "platform/port_address.h"
#include "platform/serial_link.h"

namespace kvt {

// Read failure: the device is gone (unplugged adapter, closed pseudo-
// terminal). The link is closed, the loop reopens it at most once a second
// and starts its next pass from step 1; the line keeps what it held.
void LineReader::readFailed(int err) {
  // A device that already failed a write is in the same outage.
  if (!health_.linkTrouble && !health_.writeTrouble) journal_.error(err, place::kSerialRead, line_, portPlace(port_));
  health_.linkTrouble = true;
  link_.close();
}

ReadOutcome LineReader::notify(LineSink& sink) {
  if (wire_.receive() != ReceiveMode::On || reading_ || !link_.isOpen()) return ReadOutcome::Done;
  size_t count = 0;
  const int err = link_.available(count);
  // A device that answers again ends the outage: its next failure is news.
  if (err == 0) health_.linkTrouble = false;
  if (err != 0 || count > 0) return read(sink);
  return ReadOutcome::Done;
}

ReadOutcome LineReader::read(LineSink& sink) {
  if (reading_) return ReadOutcome::Done;
  reading_ = true;
  ReadOutcome outcome = ReadOutcome::Done;
  // A channel that never runs dry must not starve the keys, the stop
  // signals and the trigger: after a slice of work the rest stays in the
  // link for the next notification. The clock is read at each line end and
  // every so many bytes, not per byte.
  const double sliceEnd = clock_.monotonic() + kReceiveSliceSeconds;
  int bytesSinceCheck = 0;
  // The bytes are looked at where the link holds them and taken in runs: a
  // run ends before each line goes to the sink (which may write to or
  // close the link) and when the notification stops, so what it did not
  // look at stays in the link.
  std::string_view waiting;
  size_t used = 0;
  auto take = [&] {
    if (used > 0) link_.consume(used);
    bytesReceived_ += used;
    waiting = {};
    used = 0;
  };
  for (;;) {
    if (++bytesSinceCheck >= kBytesBetweenSliceChecks) {
      bytesSinceCheck = 0;
      if (clock_.monotonic() >= sliceEnd) break;
    }
    if (used == waiting.size()) {
      take();
      if (!link_.isOpen()) break;
      const int err = link_.peek(waiting);
      if (err != 0) {
        readFailed(err);
        outcome = ReadOutcome::Failed;
        break;
      }
      if (waiting.empty()) break;
    }
    const std::string_view rest = waiting.substr(used);
    if (sink.wantsBytes()) {
      // The line so far (none in a session) stays; the bytes go whole.
      const size_t n = sink.onBytes(rest);
      // None taken while it still wants bytes would loop: they are dropped.
      used += n == 0 && sink.wantsBytes() ? rest.size() : std::min(n, rest.size());
      take();
      bytesSinceCheck = kBytesBetweenSliceChecks;
      continue;
    }
    if (rest.front() == kCr) {
      ++used;
      lastByteWasCr_ = true;
      take();
      // The sink gets the line as its own: the reader's buffer is free for
      // the next one (unless the sink leaves the line in place).
      const std::string line = std::move(line_);
      line_.clear();
      const LineDone done = sink.onLine(line);
      if (done == LineDone::Kept) line_ = line;
      if (done != LineDone::Next) break;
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
    if (run.front() == '\n' && lastByteWasCr_) run.remove_prefix(1);
    lastByteWasCr_ = false;
    if (line_.size() < kLineLimit) line_.append(run.substr(0, kLineLimit - line_.size()));
  }
  take();
  reading_ = false;
  return outcome;
}

}  // namespace kvt
