#include "calls/receive_handler.h"

#include "core/error_places.h"
#include "calls/call.h"
#include "core/journal.h"
#include "core/wire.h"
#include "screen/traffic_monitor.h"
#include "store/registration.h"
#include "tnc/receive_notification.h"

namespace kvt {
namespace {

bool contains(const std::string& line, std::string_view text) { return line.find(text) != std::string::npos; }

}  // namespace

bool Call::isPrompt() const { return holdsPrompt(call_.line, promptText_); }

void Call::disconnectCharwise() {
  wire_.sendChars(std::string(1, kEtx));
  wire_.sendChars("D\r");
}

bool Call::handToMonitor(std::string_view line) {
  if (!tnc_.monitorOn) {
    wire_.sendLine("MON ON\r");
    tnc_.monitorOn = true;
  }
  std::string shown(line);
  return monitor_.processMonitorLine(shown);
}

bool Call::handleReceivedLine(std::string_view line) {
  if (!call_.callActive) return handToMonitor(line);
  call_.line = line;
  handleCallLine();
  return true;
}

LineDone Call::onLine(std::string_view line) {
  return handleReceivedLine(line) ? LineDone::Next : LineDone::Kept;
}

ReadOutcome Call::serviceLink() {
  const ReadOutcome outcome = reader_.notify(*this);
  // A line left without its end may be a BBS's pager waiting for an answer.
  watchPager();
  return outcome;
}

ReadOutcome Call::onSerialData() { return reader_.read(*this); }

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

}  // namespace

// The call is over because the radio link went: what the TNC said is
// logged, and the TNC gets back to command state as each notice asks.
void Call::endLostCall(const std::string& line) {
  endCall();
  journal_.log(line);
  if (startsWith(line, kRetryExceeded)) {
    disconnectCharwise();
  } else {
    call_.line.clear();
    handToMonitor({});
  }
}

// Outside the data steps a "*** DISCONNECTED" is the end of the link
// whatever the step (the BBS closed it after the bye). True when it was.
bool Call::endOnDisconnect(bool linkWords) {
  std::string& line = call_.line;
  if (!linkWords || !contains(line, kDisconnected)) return false;
  link_.takeLinkLoss();
  endCall();
  journal_.log(line);
  line.clear();
  handToMonitor({});
  return true;
}

// A line of the BBS's data to the step under way.
void Call::toDataStep() {
  const CallState& call = call_;
  std::string& line = call_.line;
  // Each test sees the step the one before left. These two copy the line
  // themselves (it may be the working line): no copy here.
  if (call.step == Listing) {
    listLine(line);
    line.clear();
  }
  if (call.step == Reading) {
    readLine(line);
    line.clear();
  }
  // The other steps get a copy, so they may touch the working line freely.
  if (call.step == Downloading) downloadLine(std::string(line));
  if (call.step == Uploading) uploadLine(std::string(line));
  if (call.step == SendText) messageTextLine(std::string(line));
}

// The BBS asks for the subject of the message being sent (or refuses it).
void Call::answerSubjectRequest() {
  CallState& call = call_;
  const std::string& line = call_.line;
  if (call.step == SendHeader && refusedBy(line)) {
    journal_.log(line);
    refuseMessage();
  }
  if (call.step != SendHeader) return;
  journal_.log(line);
  const std::string subject = transfer_.subjectToSend;
  wire_.sendLine(subject);
  screen_.printLine(subject);
  wire_.pause();
  call.step = SendText;
  journal_.log(subject);
}

// A prompt in step Command starts the next phase with work to do; a phase
// with nothing left hands the same line on, down to the list.
void Call::startNextPhase() {
  CallState& call = call_;
  const std::string& line = call_.line;
  // A forwarding call offers its messages in the session, after the files.
  const bool forwarding = forwardingWanted();
  if (!forwarding && !pending_.messagesDone && call.step == Command && isPrompt()) {
    journal_.log(line);
    startMessages();
  }
  if (!pending_.uploadsDone && call.step == Command && isPrompt()) {
    journal_.log(line);
    startUploads();
  }
  if (!pending_.downloadsDone && call.step == Command && isPrompt()) {
    journal_.log(line);
    startDownloads();
  }
  if (forwarding && call.step == Command && isPrompt()) {
    // Once a call: after the session the TNC hangs up.
    if (!call.forwardingDone) {
      journal_.log(line);
      startForwarding();
    }
    return;
  }
  if (call.step == Command && isPrompt()) {
    call.step = Listing;
    journal_.log(line);
    startList();
  }
}

// The node is connected: on to the BBS.
void Call::connectThroughNode() {
  CallState& call = call_;
  if (call.step != ViaNode || !contains(call_.line, "*** CONNECTED")) return;
  call.step = Command;
  journal_.log(call_.line);
  const std::string command = "C " + schedule_.current().bbsCall;
  wire_.sendLine(command);
  screen_.printLine(command);
  call.screenValid = true;
}

// The link could not be made or was lost. A line the BBS sent as data is
// never one of these, whatever words it holds.
void Call::endOnLinkFailure(bool linkWords) {
  if (!linkWords) return;
  const std::string& line = call_.line;
  if (contains(line, "Busy")) {
    endCall();
    journal_.log(line);
    wire_.sendLine(std::string(1, kEtx));
    wire_.sendLine("D\r");
    // The monitor uses the line up (the tests after this one see nothing).
    if (handToMonitor(line)) call_.line.clear();
  }
  if (contains(line, "Failure")) {
    endCall();
    journal_.log(line);
    disconnectCharwise();
  }
  if (contains(line, "retry count exceeded")) {
    endCall();
    journal_.log(line);
    disconnectCharwise();
  }
}

namespace {

// The answer to "MON OFF".
void noteMonitorAnswer(CallState& call, const std::string& line) {
  if (contains(line, "MONITOR was ON")) call.tncReady = true;
  if (contains(line, "MONITOR was")) call.monitorAnswered = true;
}

}  // namespace

// The dialogue's tests on the working line (call.line), each on what the one
// before left. linkWords: the line may be a link event (it did not come
// while the BBS was sending data).
void Call::dispatchLine(bool linkWords) {
  if (endOnDisconnect(linkWords)) return;
  toDataStep();
  answerSubjectRequest();
  startNextPhase();
  connectThroughNode();
  endOnLinkFailure(linkWords);
  noteMonitorAnswer(call_, call_.line);
  call_.line.clear();
}

// The held lines turned out to be data: they go to their step now, before
// the line that followed them.
void Call::releaseHeldLines() {
  CallState& call = call_;
  call.linkInDoubt = false;
  if (call.heldLines.empty()) return;
  std::vector<std::string> held = std::move(call.heldLines);
  call.heldLines.clear();
  std::string current = std::move(call_.line);
  for (std::string& h : held) {
    if (!call.callActive) break;
    call_.line = std::move(h);
    dispatchLine(!isDataStep(call.step));
  }
  call_.line = std::move(current);
}

namespace {

void clearDoubt(CallState& call) {
  call.linkInDoubt = false;
  call.heldLines.clear();
}

}  // namespace

// In a data step, a line that begins as the TNC's link-loss lines: ends
// the call when the TNC's own report leaves no doubt, or is held until what
// follows tells. True when the line was taken.
bool Call::holdLinkLossLine() {
  CallState& call = call_;
  std::string& line = call_.line;
  if (!isDataStep(call.step) || !looksLikeLinkLoss(line)) return false;
  // A software TNC that reports the loss itself leaves no doubt.
  if (startsWith(line, kDisconnected) && link_.takeLinkLoss()) {
    const std::string said = line;
    for (const std::string& h : call.heldLines) journal_.log(h);  // its "retry count exceeded"
    clearDoubt(call);
    endLostCall(said);
    line.clear();
    return true;
  }
  // A TNC reports a loss in more than one line: they are held together.
  call.linkInDoubt = true;
  call.doubtSince = call.lastActivity;
  call.doubtBytes = reader_.bytesReceived();
  call.heldLines.push_back(std::move(line));
  line.clear();
  return true;
}

void Call::handleCallLine() {
  CallState& call = call_;
  // Shown as received, and the call is alive.
  screen_.printLine(call_.line);
  call.lastActivity = clock_.monotonic();
  if (call.connectSent) call.answeredSinceConnect = true;

  if (holdLinkLossLine()) return;
  releaseHeldLines();
  if (!call.callActive) {
    // A held line ended the call (the bye went out and the link closed):
    // what follows belongs to the monitor.
    handToMonitor(call.line);
    return;
  }
  if (call.step == Command || call.step == ViaNode) noteBbsSid();
  dispatchLine(!isDataStep(call.step));
}

void Call::checkLinkDoubt() {
  CallState& call = call_;
  if (!call.callActive || !call.linkInDoubt) return;
  // Any byte since: the far end is there, and the line is handed on with
  // the next one.
  if (reader_.bytesReceived() != call.doubtBytes) {
    call.linkInDoubt = false;
    return;
  }
  if (clock_.monotonic() - call.doubtSince < kLinkDoubtSeconds) return;
  const std::vector<std::string> said = call.heldLines;
  clearDoubt(call);
  // Logged as the TNC said them; the last one says how the TNC is left.
  for (size_t i = 0; i + 1 < said.size(); ++i) journal_.log(said[i]);
  endLostCall(said.empty() ? std::string(kDisconnected) : said.back());
}

void Call::loseLink() {
  if (!call_.callActive) return;
  endCall();
  journal_.log("Collegamento perso");
}

void Call::endCall() {
  // A text still arriving is cut off: it waits for the next call.
  Registrar(reg_, base_, files_, journal_, clock_).abandonMessageText();
  abandonForwarding();
  CallState& c = call_;
  clearDoubt(c);
  c.step = Idle;
  c.tncReady = false;
  c.connectSent = false;
  c.screenValid = false;
  tnc_.monitorOn = false;
  c.callActive = false;
}

}  // namespace kvt
