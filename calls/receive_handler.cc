#include "calls/receive_handler.h"

#include "calls/bbs_dialogue.h"
#include "calls/download.h"
#include "calls/upload.h"
#include "core/error_places.h"
#include "core/logs.h"
#include "core/station.h"
#include "core/wire.h"
#include "screen/traffic_monitor.h"
#include "store/registration.h"
#include "tnc/receive_notification.h"

namespace kvt {
namespace {

bool contains(const std::string& line, std::string_view text) { return line.find(text) != std::string::npos; }

bool isPrompt(const Station& s) { return holdsPrompt(s.lineBuffer, s.promptText); }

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

}  // namespace

bool handleReceivedLine(Station& station) {
  if (!station.call.callActive) return processMonitorLine(station);
  handleCallLine(station);
  return true;
}

void serviceLink(Station& station) { notifyReceived(station, handleReceivedLine); }

void onSerialData(Station& station) { readReceived(station, handleReceivedLine); }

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
  // These two copy the line themselves (it may be lineBuffer): no copy here.
  if (call.step == Listing) {
    listLine(station, line);
    line.clear();
  }
  if (call.step == Reading) {
    registerBodyLine(station, line);
    line.clear();
  }
  if (call.step == Downloading) offer(station, downloadLine);
  if (call.step == Uploading) offer(station, uploadLine);
  if (call.step == SendText) offer(station, messageTextLine);
  // 9. The BBS asks for the subject of the message being sent.
  if (call.step == SendHeader && refusedBy(station, line)) {
    appendLog(station, line);
    refuseMessage(station);
  }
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
  // A text still arriving is cut off: it waits for the next call.
  abandonMessageText(station);
  CallState& c = station.call;
  c.step = Idle;
  c.tncReady = false;
  c.connectSent = false;
  c.screenValid = false;
  c.monitorOn = false;
  c.callActive = false;
}

}  // namespace kvt
