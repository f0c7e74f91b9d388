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

namespace {

// The steps in which every line is the BBS's data: the list, a message
// being read, a file being fetched, the answers while one is sent.
bool isDataStep(int step) {
  return step == Listing || step == Reading || step == Downloading || step == Uploading || step == SendHeader ||
         step == SendText;
}

// The TNC's own lines for a link that went down, as they begin.
constexpr std::string_view kDisconnected = "*** DISCONNECTED";
constexpr std::string_view kRetryExceeded = "*** retry count exceeded";

bool startsWith(std::string_view line, std::string_view head) {
  // An LF left in front by a TNC that ends its lines LF CR.
  if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
  return line.substr(0, head.size()) == head;
}

bool looksLikeLinkLoss(std::string_view line) {
  return startsWith(line, kDisconnected) || startsWith(line, kRetryExceeded);
}

// The call is over because the radio link went: what the TNC said is
// logged, and the TNC gets back to command state as each notice asks.
void endLostCall(Station& station, const std::string& line) {
  endCall(station);
  appendLog(station, line);
  if (startsWith(line, kRetryExceeded)) {
    disconnectCharwise(station);
  } else {
    station.lineBuffer.clear();
    processMonitorLine(station);
  }
}

// The dialogue's tests on the line in lineBuffer. linkWords: the line may
// be a link event (it did not come while the BBS was sending data).
void dispatchLine(Station& station, bool linkWords) {
  CallState& call = station.call;
  std::string& line = station.lineBuffer;

  // 3. The BBS closed the link after the bye; outside the data steps the
  // notice is the end of the link whatever the step.
  if (linkWords && contains(line, kDisconnected)) {
    station.io.link.takeLinkLoss();
    endCall(station);
    appendLog(station, line);
    line.clear();
    processMonitorLine(station);
    return;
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
  // 15-17. The link could not be made or was lost. A line the BBS sent as
  // data is never one of these, whatever words it holds.
  if (linkWords && contains(line, "Busy")) {
    endCall(station);
    appendLog(station, line);
    sendLine(station, std::string(1, kEtx));
    sendLine(station, "D\r");
    processMonitorLine(station);
  }
  if (linkWords && contains(line, "Failure")) {
    endCall(station);
    appendLog(station, line);
    disconnectCharwise(station);
  }
  if (linkWords && contains(line, "retry count exceeded")) {
    endCall(station);
    appendLog(station, line);
    disconnectCharwise(station);
  }
  // 18. The answer to "MON OFF".
  if (contains(line, "MONITOR was ON")) call.tncReady = true;
  if (contains(line, "MONITOR was")) call.monitorAnswered = true;
  // 19.
  line.clear();
}

// The held lines turned out to be data: they go to their step now, before
// the line that followed them.
void releaseHeldLines(Station& station) {
  CallState& call = station.call;
  call.linkInDoubt = false;
  if (call.heldLines.empty()) return;
  std::vector<std::string> held = std::move(call.heldLines);
  call.heldLines.clear();
  std::string current = std::move(station.lineBuffer);
  for (std::string& h : held) {
    if (!call.callActive) break;
    station.lineBuffer = std::move(h);
    dispatchLine(station, !isDataStep(call.step));
  }
  station.lineBuffer = std::move(current);
}

void clearDoubt(CallState& call) {
  call.linkInDoubt = false;
  call.heldLines.clear();
}

}  // namespace

void handleCallLine(Station& station) {
  CallState& call = station.call;
  std::string& line = station.lineBuffer;

  // 1-2. Shown as received, and the call is alive.
  station.io.screen.printLine(line);
  call.lastActivity = station.io.clock.monotonic();
  if (call.connectSent) call.answeredSinceConnect = true;

  if (isDataStep(call.step) && looksLikeLinkLoss(line)) {
    // A software TNC that reports the loss itself leaves no doubt.
    if (startsWith(line, kDisconnected) && station.io.link.takeLinkLoss()) {
      const std::string said = line;
      for (const std::string& h : call.heldLines) appendLog(station, h);  // its "retry count exceeded"
      clearDoubt(call);
      endLostCall(station, said);
      line.clear();
      return;
    }
    // A TNC reports a loss in more than one line: they are held together.
    call.linkInDoubt = true;
    call.doubtSince = call.lastActivity;
    call.doubtBytes = station.bytesReceived;
    call.heldLines.push_back(std::move(line));
    line.clear();
    return;
  }
  releaseHeldLines(station);
  if (!call.callActive) {
    // A held line ended the call (the bye went out and the link closed):
    // what follows belongs to the monitor.
    processMonitorLine(station);
    return;
  }
  dispatchLine(station, !isDataStep(call.step));
}

void checkLinkDoubt(Station& station) {
  CallState& call = station.call;
  if (!call.callActive || !call.linkInDoubt) return;
  // Any byte since: the far end is there, and the line is handed on with
  // the next one.
  if (station.bytesReceived != call.doubtBytes) {
    call.linkInDoubt = false;
    return;
  }
  if (station.io.clock.monotonic() - call.doubtSince < kLinkDoubtSeconds) return;
  const std::vector<std::string> said = call.heldLines;
  clearDoubt(call);
  // Logged as the TNC said them; the last one says how the TNC is left.
  for (size_t i = 0; i + 1 < said.size(); ++i) appendLog(station, said[i]);
  endLostCall(station, said.empty() ? std::string(kDisconnected) : said.back());
}

void loseLink(Station& station) {
  if (!station.call.callActive) return;
  endCall(station);
  appendLog(station, "Collegamento perso");
}

void endCall(Station& station) {
  // A text still arriving is cut off: it waits for the next call.
  abandonMessageText(station);
  CallState& c = station.call;
  clearDoubt(c);
  c.step = Idle;
  c.tncReady = false;
  c.connectSent = false;
  c.screenValid = false;
  c.monitorOn = false;
  c.callActive = false;
}

}  // namespace kvt
