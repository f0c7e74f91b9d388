#include "calls/receive_handler.h"

#include "calls/bbs_dialogue.h"
#include "calls/download.h"
#include "calls/pager.h"
#include "calls/upload.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/station.h"
#include "core/wire.h"
#include "screen/traffic_monitor.h"
#include "store/registration.h"
#include "tnc/receive_notification.h"

namespace kvt {
namespace {

bool contains(const std::string& line, std::string_view text) { return line.find(text) != std::string::npos; }

bool isPrompt(const Station& s) { return holdsPrompt(s.call.line, s.promptText); }

// A line handed to a dialogue step: a copy, so the step may touch
// lineBuffer freely.
template <typename Step>
void offer(Station& station, Step step) {
  const std::string line = station.call.line;
  step(station, line);
}

void disconnectCharwise(Station& station) {
  station.wire.sendChars(std::string(1, kEtx));
  station.wire.sendChars("D\r");
}

}  // namespace

bool handToMonitor(Station& station, std::string_view line) {
  if (!station.tnc.monitorOn) {
    station.wire.sendLine("MON ON\r");
    station.tnc.monitorOn = true;
  }
  std::string shown(line);
  return TrafficMonitor(station.traffic, station.tune, station.config, station.io.screen, station.io.clock,
                        station.io.tone, station.io.waiter)
      .processMonitorLine(shown);
}

bool handleReceivedLine(Station& station, std::string_view line) {
  if (!station.call.callActive) return handToMonitor(station, line);
  station.call.line = line;
  handleCallLine(station);
  return true;
}

namespace {

struct StationSink final : LineSink {
  explicit StationSink(Station& s) : station(s) {}
  LineDone onLine(std::string_view line) override {
    return handleReceivedLine(station, line) ? LineDone::Next : LineDone::Kept;
  }
  Station& station;
};

void noteOutcome(Station& station, ReadOutcome outcome) {
  if (outcome == ReadOutcome::Failed) station.loop.restartPass = true;
}

}  // namespace

void serviceLink(Station& station) {
  StationSink sink(station);
  noteOutcome(station, station.reader.notify(sink));
  // A line left without its end may be a BBS's pager waiting for an answer.
  watchPager(station);
}

void onSerialData(Station& station) {
  StationSink sink(station);
  noteOutcome(station, station.reader.read(sink));
}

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
  station.journal.log(line);
  if (startsWith(line, kRetryExceeded)) {
    disconnectCharwise(station);
  } else {
    station.call.line.clear();
    handToMonitor(station, {});
  }
}

// Outside the data steps a "*** DISCONNECTED" is the end of the link
// whatever the step (the BBS closed it after the bye). True when it was.
bool endOnDisconnect(Station& station, bool linkWords) {
  std::string& line = station.call.line;
  if (!linkWords || !contains(line, kDisconnected)) return false;
  station.io.link.takeLinkLoss();
  endCall(station);
  station.journal.log(line);
  line.clear();
  handToMonitor(station, {});
  return true;
}

// A line of the BBS's data to the step under way.
void toDataStep(Station& station) {
  const CallState& call = station.call;
  std::string& line = station.call.line;
  // Each test sees the step the one before left. These two copy the line
  // themselves (it may be lineBuffer): no copy here.
  if (call.step == Listing) {
    listLine(station, line);
    line.clear();
  }
  if (call.step == Reading) {
    readLine(station, line);
    line.clear();
  }
  if (call.step == Downloading) offer(station, downloadLine);
  if (call.step == Uploading) offer(station, uploadLine);
  if (call.step == SendText) offer(station, messageTextLine);
}

// The BBS asks for the subject of the message being sent (or refuses it).
void answerSubjectRequest(Station& station) {
  CallState& call = station.call;
  const std::string& line = station.call.line;
  if (call.step == SendHeader && refusedBy(station, line)) {
    station.journal.log(line);
    refuseMessage(station);
  }
  if (call.step != SendHeader) return;
  station.journal.log(line);
  const std::string subject = station.transfer.subjectToSend;
  station.wire.sendLine(subject);
  station.io.screen.printLine(subject);
  station.wire.pause();
  call.step = SendText;
  station.journal.log(subject);
}

// A prompt in step Command starts the next phase with work to do; a phase
// with nothing left hands the same line on, down to the list.
void startNextPhase(Station& station) {
  CallState& call = station.call;
  const std::string& line = station.call.line;
  if (!station.pending.messagesDone && call.step == Command && isPrompt(station)) {
    station.journal.log(line);
    startMessages(station);
  }
  if (!station.pending.uploadsDone && call.step == Command && isPrompt(station)) {
    station.journal.log(line);
    startUploads(station);
  }
  if (!station.pending.downloadsDone && call.step == Command && isPrompt(station)) {
    station.journal.log(line);
    startDownloads(station);
  }
  if (call.step == Command && isPrompt(station)) {
    call.step = Listing;
    station.journal.log(line);
    startList(station);
  }
}

// The node is connected: on to the BBS.
void connectThroughNode(Station& station) {
  CallState& call = station.call;
  if (call.step != ViaNode || !contains(station.call.line, "*** CONNECTED")) return;
  call.step = Command;
  station.journal.log(station.call.line);
  const std::string command = "C " + station.schedule.current().bbsCall;
  station.wire.sendLine(command);
  station.io.screen.printLine(command);
  call.screenValid = true;
}

// The link could not be made or was lost. A line the BBS sent as data is
// never one of these, whatever words it holds.
void endOnLinkFailure(Station& station, bool linkWords) {
  if (!linkWords) return;
  const std::string& line = station.call.line;
  if (contains(line, "Busy")) {
    endCall(station);
    station.journal.log(line);
    station.wire.sendLine(std::string(1, kEtx));
    station.wire.sendLine("D\r");
    // The monitor uses the line up (the tests after this one see nothing).
    if (handToMonitor(station, line)) station.call.line.clear();
  }
  if (contains(line, "Failure")) {
    endCall(station);
    station.journal.log(line);
    disconnectCharwise(station);
  }
  if (contains(line, "retry count exceeded")) {
    endCall(station);
    station.journal.log(line);
    disconnectCharwise(station);
  }
}

// The answer to "MON OFF".
void noteMonitorAnswer(CallState& call, const std::string& line) {
  if (contains(line, "MONITOR was ON")) call.tncReady = true;
  if (contains(line, "MONITOR was")) call.monitorAnswered = true;
}

// The dialogue's tests on the line in lineBuffer, each on what the one
// before left. linkWords: the line may be a link event (it did not come
// while the BBS was sending data).
void dispatchLine(Station& station, bool linkWords) {
  if (endOnDisconnect(station, linkWords)) return;
  toDataStep(station);
  answerSubjectRequest(station);
  startNextPhase(station);
  connectThroughNode(station);
  endOnLinkFailure(station, linkWords);
  noteMonitorAnswer(station.call, station.call.line);
  station.call.line.clear();
}

// The held lines turned out to be data: they go to their step now, before
// the line that followed them.
void releaseHeldLines(Station& station) {
  CallState& call = station.call;
  call.linkInDoubt = false;
  if (call.heldLines.empty()) return;
  std::vector<std::string> held = std::move(call.heldLines);
  call.heldLines.clear();
  std::string current = std::move(station.call.line);
  for (std::string& h : held) {
    if (!call.callActive) break;
    station.call.line = std::move(h);
    dispatchLine(station, !isDataStep(call.step));
  }
  station.call.line = std::move(current);
}

void clearDoubt(CallState& call) {
  call.linkInDoubt = false;
  call.heldLines.clear();
}

// In a data step, a line that begins as the TNC's link-loss lines: ends
// the call when the TNC's own report leaves no doubt, or is held until what
// follows tells. True when the line was taken.
bool holdLinkLossLine(Station& station) {
  CallState& call = station.call;
  std::string& line = station.call.line;
  if (!isDataStep(call.step) || !looksLikeLinkLoss(line)) return false;
  // A software TNC that reports the loss itself leaves no doubt.
  if (startsWith(line, kDisconnected) && station.io.link.takeLinkLoss()) {
    const std::string said = line;
    for (const std::string& h : call.heldLines) station.journal.log(h);  // its "retry count exceeded"
    clearDoubt(call);
    endLostCall(station, said);
    line.clear();
    return true;
  }
  // A TNC reports a loss in more than one line: they are held together.
  call.linkInDoubt = true;
  call.doubtSince = call.lastActivity;
  call.doubtBytes = station.reader.bytesReceived();
  call.heldLines.push_back(std::move(line));
  line.clear();
  return true;
}

}  // namespace

void handleCallLine(Station& station) {
  CallState& call = station.call;
  // Shown as received, and the call is alive.
  station.io.screen.printLine(station.call.line);
  call.lastActivity = station.io.clock.monotonic();
  if (call.connectSent) call.answeredSinceConnect = true;

  if (holdLinkLossLine(station)) return;
  releaseHeldLines(station);
  if (!call.callActive) {
    // A held line ended the call (the bye went out and the link closed):
    // what follows belongs to the monitor.
    handToMonitor(station, call.line);
    return;
  }
  dispatchLine(station, !isDataStep(call.step));
}

void checkLinkDoubt(Station& station) {
  CallState& call = station.call;
  if (!call.callActive || !call.linkInDoubt) return;
  // Any byte since: the far end is there, and the line is handed on with
  // the next one.
  if (station.reader.bytesReceived() != call.doubtBytes) {
    call.linkInDoubt = false;
    return;
  }
  if (station.io.clock.monotonic() - call.doubtSince < kLinkDoubtSeconds) return;
  const std::vector<std::string> said = call.heldLines;
  clearDoubt(call);
  // Logged as the TNC said them; the last one says how the TNC is left.
  for (size_t i = 0; i + 1 < said.size(); ++i) station.journal.log(said[i]);
  endLostCall(station, said.empty() ? std::string(kDisconnected) : said.back());
}

void loseLink(Station& station) {
  if (!station.call.callActive) return;
  endCall(station);
  station.journal.log("Collegamento perso");
}

void endCall(Station& station) {
  // A text still arriving is cut off: it waits for the next call.
  Registrar(station.reg, station.messageBase, station.io.files, station.journal, station.io.clock).abandonMessageText();
  CallState& c = station.call;
  clearDoubt(c);
  c.step = Idle;
  c.tncReady = false;
  c.connectSent = false;
  c.screenValid = false;
  station.tnc.monitorOn = false;
  c.callActive = false;
}

}  // namespace kvt
