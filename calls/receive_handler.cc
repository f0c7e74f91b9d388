#include "calls/receive_handler.h"

#include <cstdint>

#include "app/error_places.h"
#include "app/logs.h"
#include "app/station.h"
#include "calls/bbs_dialogue.h"
#include "calls/download.h"
#include "calls/upload.h"
#include "screen/traffic_monitor.h"
#include "store/registration.h"
#include "tnc/tnc_link.h"

namespace kvt {
namespace {

bool contains(const std::string& line, std::string_view text) { return line.find(text) != std::string::npos; }

// The BBS prompt. An empty prompt text (a broken profile) would make every
// line a prompt and fire commands at every line; it matches nothing instead.
bool isPrompt(const Station& s) {
  return !s.promptText.empty() && contains(s.lineBuffer, s.promptText);
}

// Read failure: the device is gone (unplugged adapter, closed pseudo-
// terminal). The link is closed, the loop reopens it at most once a second
// and starts its next pass from step 1; lineBuffer keeps what it held.
void readFailed(Station& station, int err) {
  if (!station.loop.linkTrouble) logError(station, err, place::kSerialRead);
  station.loop.linkTrouble = true;
  station.io.link.close();
  station.loop.restartPass = true;
}

// A line handed to a dialogue step: a copy, so the step may touch
// lineBuffer freely.
template <typename Step>
void offer(Station& station, Step step) {
  const std::string line = station.lineBuffer;
  step(station, line);
}

void disconnectCharwise(Station& station) {
  sendChars(station, std::string(1, kEtx));
  sendChars(station, "D\r");
}

// One completed line: to the monitor between calls, to the call otherwise.
// False ends this notification (the monitor of kinds other than "K").
bool handleLine(Station& station) {
  if (!station.call.callActive) return processMonitorLine(station);
  handleCallLine(station);
  return true;
}

}  // namespace

void serviceLink(Station& station) {
  if (station.receive != ReceiveMode::On || station.inReceiveHandler || !station.io.link.isOpen()) return;
  size_t count = 0;
  const int err = station.io.link.available(count);
  // A device that answers again ends the outage: its next failure is news.
  if (err == 0) station.loop.linkTrouble = false;
  if (err != 0 || count > 0) onSerialData(station);
}

void onSerialData(Station& station) {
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
  for (;;) {
    if (++bytesSinceCheck >= kBytesBetweenSliceChecks) {
      bytesSinceCheck = 0;
      if (clock.monotonic() >= sliceEnd) break;
    }
    size_t count = 0;
    int err = link.isOpen() ? link.available(count) : 0;
    if (err != 0) {
      readFailed(station, err);
      break;
    }
    if (count == 0) break;
    uint8_t byte = 0;
    err = link.readByte(byte);
    if (err != 0) {
      readFailed(station, err);
      break;
    }
    if (byte == kCr) {
      station.lastByteWasCr = true;
      if (!handleLine(station)) break;
      bytesSinceCheck = kBytesBetweenSliceChecks;  // a line done: look at the clock
      continue;
    }
    // A TNC that ends its lines with CR LF would put the LF at the start of
    // every next line and defeat the BBS list test: an LF right after a CR
    // is dropped. Any other LF stays in the line.
    const bool afterCr = station.lastByteWasCr;
    station.lastByteWasCr = false;
    if (byte == '\n' && afterCr) continue;
    if (station.lineBuffer.size() < kLineLimit) station.lineBuffer.push_back(static_cast<char>(byte));
  }
  station.inReceiveHandler = false;
}

void handleCallLine(Station& station) {
  CallState& call = station.call;
  std::string& line = station.lineBuffer;

  // 1-2. Shown as received, and the call is alive.
  station.io.screen.printLine(line);
  call.lastActivity = station.io.clock.monotonic();

  // 3. The BBS closed the link after the bye.
  if (call.step == Idle && contains(line, "*** DISCONNECTED")) {
    endCall(station);
    appendLog(station, line);
    line.clear();
    processMonitorLine(station);
  }
  // 4-8. The dialogue step under way.
  if (call.step == Listing) {
    offer(station, listLine);
    line.clear();
  }
  if (call.step == Reading) {
    offer(station, registerBodyLine);
    line.clear();
  }
  if (call.step == Downloading) offer(station, downloadLine);
  if (call.step == Uploading) offer(station, uploadLine);
  if (call.step == SendText) offer(station, messageTextLine);
  // 9. The BBS asks for the subject of the message being sent.
  if (call.step == SendHeader) {
    appendLog(station, line);
    const std::string subject = station.transfer.subjectToSend;
    sendLine(station, subject);
    station.io.screen.printLine(subject);
    sendPause(station);
    call.step = SendText;
    appendLog(station, subject);
  }
  // 10-13. A prompt in step Command starts the next phase with work to do;
  // a phase with nothing left hands the same line on.
  if (!call.messagesDone && call.step == Command && isPrompt(station)) {
    appendLog(station, line);
    startMessages(station);
  }
  if (!call.uploadsDone && call.step == Command && isPrompt(station)) {
    appendLog(station, line);
    startUploads(station);
  }
  if (!call.downloadsDone && call.step == Command && isPrompt(station)) {
    appendLog(station, line);
    startDownloads(station);
  }
  if (call.step == Command && isPrompt(station)) {
    call.step = Listing;
    appendLog(station, line);
    startList(station);
  }
  // 14. The node is connected: on to the BBS.
  if (call.step == ViaNode && contains(line, "*** CONNECTED")) {
    call.step = Command;
    appendLog(station, line);
    const std::string command = "C " + station.schedule.current().bbsCall;
    sendLine(station, command);
    station.io.screen.printLine(command);
    call.screenValid = true;
  }
  // 15-17. The link could not be made or was lost.
  if (contains(line, "Busy")) {
    endCall(station);
    appendLog(station, line);
    sendLine(station, std::string(1, kEtx));
    sendLine(station, "D\r");
    processMonitorLine(station);
  }
  if (contains(line, "Failure")) {
    endCall(station);
    appendLog(station, line);
    disconnectCharwise(station);
  }
  if (contains(line, "retry count exceeded")) {
    endCall(station);
    appendLog(station, line);
    disconnectCharwise(station);
  }
  // 18. The answer to "MON OFF".
  if (contains(line, "MONITOR was ON")) call.tncReady = true;
  // 19.
  line.clear();
}

void endCall(Station& station) {
  CallState& c = station.call;
  c.step = Idle;
  c.tncReady = false;
  c.connectSent = false;
  c.screenValid = false;
  c.monitorOn = false;
  c.callActive = false;
}

}  // namespace kvt
