#include <cmath>

#include "core/error_places.h"
#include "calls/call.h"
#include "core/journal.h"
#include "core/wire.h"
#include "screen/traffic_monitor.h"
#include "store/registration.h"
#include "core/text.h"
#include "tnc/receive_notification.h"
#include "tnc/tnc_link.h"

namespace kvt {
namespace {

bool contains(const std::string& line, std::string_view text) { return line.find(text) != std::string::npos; }

}  // namespace

bool Call::isPrompt() const { return holdsPrompt(call_.line, promptText_); }

bool Call::handToMonitor(std::string_view line) {
  // The TNC's answer to "MON ON" or "MON OFF" is no packet of the channel.
  if (line.substr(0, 12) == "MONITOR was ") return true;
  // Not while the TNC is still transparent: it would be data, and it
  // would spoil the escape's guard.
  if (!tnc_.monitorOn && !trans_.on()) {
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
bool isDataStep(Step step) {
  switch (step) {
    case Step::Listing:
    case Step::Reading:
    case Step::Downloading:
    case Step::Uploading:
    case Step::SendHeader:
    case Step::SendText:
      return true;
    case Step::Idle:
    case Step::Command:
    case Step::ViaNode:
    // The session's bytes never come as lines; after it the TNC's words
    // end the call.
    case Step::Forwarding:
      return false;
  }
  return false;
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

// Where a plain TNC's link-loss words begin when it glued them to the line
// the loss cut ("   10*** DISCONNECTED"); npos when they do not.
size_t gluedLinkLoss(std::string_view line) {
  for (const std::string_view words : {kRetryExceeded, kDisconnected}) {
    const size_t at = line.find(words);
    if (at != std::string_view::npos && at > 0) return at;
  }
  return std::string_view::npos;
}

// The TNC's words of a held line, without the cut line glued before them.
std::string tncPart(const std::string& line) {
  if (looksLikeLinkLoss(line)) return line;
  const size_t at = gluedLinkLoss(line);
  return at == std::string_view::npos ? line : line.substr(at);
}

}  // namespace

// The call is over because the radio link went: what the TNC said is
// logged, and the TNC gets back to command state as each notice asks.
void Call::endLostCall(const std::string& line) {
  endCall(startsWith(line, kRetryExceeded) ? CallEnd::RetryExceeded : CallEnd::LinkLost);
  journal_.log(line);
  if (startsWith(line, kRetryExceeded)) {
    hangUpTnc(HangUp::AfterFailure);
  } else {
    call_.line.clear();
    handToMonitor({});
  }
}

// Outside the data steps a "*** DISCONNECTED" is the end of the link
// whatever the step (the BBS closed it after the bye). True when it was.
bool Call::endOnDisconnect() {
  std::string& line = call_.line;
  if (!contains(line, kDisconnected)) return false;
  link_.takeLinkLoss();
  // The TNC is back at its prompt by itself: no escape, no "D".
  trans_.linkDown();
  // After the bye the BBS closes the link: that is how a call ends well.
  endCall(call_.byeSent ? CallEnd::Completed : CallEnd::Disconnected);
  journal_.log(line);
  line.clear();
  handToMonitor({});
  return true;
}

// A prompt in step Command starts the next phase with work to do; a phase
// with nothing left hands the same prompt on, down to the list.
void Call::startNextPhase() {
  if (!isPrompt()) return;
  // After a forwarding session the TNC is hanging up: a prompt then (or
  // what a broken session leaves, whatever SID it seems to carry) starts
  // nothing, least of all a list sent into a transparent TNC's escape.
  if (call_.forwardingDone) return;
  const std::string& line = call_.line;
  // Once a connection, before anything else: the BBS's paging off, where
  // the profile names the command (fbb's OP); the next prompt goes on.
  if (!pageOffSent_ && profile_ != nullptr && !profile_->mail.pageOffCommand.empty()) {
    pageOffSent_ = true;
    journal_.log(line);
    const std::string& command = profile_->mail.pageOffCommand;
    journal_.log(command);
    screen_.printLine(command);
    wire_.sendLine(command);
    return;
  }
  // A forwarding call offers its messages in the session, after the files.
  const bool forwarding = forwardingWanted();
  if (!forwarding && !pending_.messagesDone) {
    journal_.log(line);
    startMessages();
    if (step() != Step::Command) return;
  }
  if (!pending_.uploadsDone) {
    journal_.log(line);
    startUploads();
    if (step() != Step::Command) return;
  }
  if (!pending_.downloadsDone) {
    journal_.log(line);
    startDownloads();
    if (step() != Step::Command) return;
  }
  if (forwarding) {
    // Once a call: after the session the TNC hangs up.
    if (!call_.forwardingDone) {
      journal_.log(line);
      startForwarding();
    }
    return;
  }
  enter(Step::Listing);
  journal_.log(line);
  startList();
}

// The node is connected: on to the BBS.
void Call::connectThroughNode() {
  if (!contains(call_.line, "*** CONNECTED")) return;
  trans_.connected();
  enter(Step::Command);
  journal_.log(call_.line);
  const std::string command = "C " + schedule_.current().bbsCall;
  wire_.sendLine(command);
  screen_.printLine(command);
  call_.screenValid = true;
}

// The link could not be made or was lost. A line the BBS sent as data is
// never one of these, whatever words it holds.
void Call::endOnLinkFailure() {
  const std::string& line = call_.line;
  if (contains(line, "Busy")) {
    endCall(CallEnd::Busy);
    journal_.log(line);
    hangUpTnc(HangUp::AfterBusy);
    // The monitor uses the line up (the tests after this one see nothing).
    if (handToMonitor(line)) call_.line.clear();
  }
  if (contains(line, "Failure")) {
    endCall(CallEnd::Failure);
    journal_.log(line);
    hangUpTnc(HangUp::AfterFailure);
  }
  if (contains(line, "retry count exceeded")) {
    endCall(CallEnd::RetryExceeded);
    journal_.log(line);
    hangUpTnc(HangUp::AfterFailure);
  }
}

namespace {

// The answer to "MON OFF".
void noteMonitorAnswer(CallState& call, const std::string& line) {
  if (contains(line, "MONITOR was ON")) call.tncReady = true;
  if (contains(line, "MONITOR was")) call.monitorAnswered = true;
}

}  // namespace

// The working line (call_.line) by the step it came in: each step has its
// own handler. A prompt that ended a phase leaves step Command, where the
// same prompt starts the next phase. linkWords: the line may be a link
// event (it did not come while the BBS was sending data).
void Call::dispatchLine(bool linkWords) {
  if (linkWords && endOnDisconnect()) return;
  std::string& line = call_.line;
  const Step came = step();
  switch (came) {
    case Step::Listing:
      listLine(line);
      line.clear();
      // The list's prompt asked for the first text: the reading starts
      // with an empty line, as it always has.
      if (step() == Step::Reading) readLine(line);
      break;
    case Step::Reading:
      readLine(line);
      line.clear();
      break;
    // These get a copy, so they may touch the working line freely.
    case Step::Downloading:
      downloadLine(std::string(line));
      break;
    case Step::Uploading:
      uploadLine(std::string(line));
      break;
    case Step::SendText:
      messageTextLine(std::string(line));
      break;
    case Step::SendHeader:
      answerSubjectRequest();
      break;
    case Step::ViaNode:
      connectThroughNode();
      break;
    case Step::Command:
      // A direct call's connect is logged as the node's is.
      if (!call_.bbsConnected && contains(line, "*** CONNECTED")) {
        call_.bbsConnected = true;
        trans_.connected();
        journal_.log(line);
      }
      break;
    case Step::Idle:
    // The session takes its bytes itself; a line here came after its end.
    case Step::Forwarding:
      break;
  }
  if (came != Step::ViaNode && step() == Step::Command) startNextPhase();
  if (linkWords) endOnLinkFailure();
  noteMonitorAnswer(call_, line);
  line.clear();
}

// The held lines turned out to be data: they go to their step now, before
// the line that followed them.
void Call::releaseHeldLines() {
  CallState& call = call_;
  call.linkInDoubt = false;
  call.heldCut = false;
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
  call.heldCut = false;
}

// The TNC's words for a loss, leaving out a line the loss cut.
std::vector<std::string> tncWords(const CallState& call) {
  std::vector<std::string> said;
  for (size_t i = call.heldCut ? 1 : 0; i < call.heldLines.size(); ++i) said.push_back(tncPart(call.heldLines[i]));
  return said;
}

}  // namespace

// In a data step, a line that begins as the TNC's link-loss lines: ends
// the call when the TNC's own report leaves no doubt, or is held until what
// follows tells. True when the line was taken.
bool Call::holdLinkLossLine() {
  CallState& call = call_;
  std::string& line = call_.line;
  // A plain TNC glues its words to a line the loss cut: held as well (it
  // is data again if the BBS goes on).
  if (!isDataStep(call.step) || (!looksLikeLinkLoss(line) && gluedLinkLoss(line) == std::string_view::npos)) {
    return false;
  }
  // A software TNC that reports the loss itself leaves no doubt.
  if (startsWith(line, kDisconnected) && link_.takeLinkLoss()) {
    const std::string said = line;
    for (const std::string& h : tncWords(call)) journal_.log(h);  // its "retry count exceeded"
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

// In a data step, a line right before link-loss words that wait in the
// link: the loss may have cut it (the BBS never ended it), so it is held
// with them. A list line cut inside its number would otherwise be another
// message's. True when the line was taken.
bool Call::holdCutLine() {
  CallState& call = call_;
  if (!isDataStep(call.step) || call.linkInDoubt || looksLikeLinkLoss(call_.line)) return false;
  std::string_view waiting;
  if (link_.peek(waiting) != 0 || !looksLikeLinkLoss(waiting)) return false;
  call.linkInDoubt = true;
  call.heldCut = true;
  call.doubtSince = call.lastActivity;
  call.doubtBytes = reader_.bytesReceived();
  call.heldLines.push_back(std::move(call_.line));
  call_.line.clear();
  return true;
}

void Call::handleCallLine() {
  handleCallLineSteps();
  reportEnd();
  if (call_.callActive) showProgress();
}

void Call::handleCallLineSteps() {
  CallState& call = call_;
  // Shown as received, and the call is alive.
  screen_.printLine(call_.line);
  call.lastActivity = clock_.monotonic();
  if (call.connectSent) call.answeredSinceConnect = true;

  if (holdCutLine() || holdLinkLossLine()) return;
  releaseHeldLines();
  if (!call.callActive) {
    // A held line ended the call (the bye went out and the link closed):
    // what follows belongs to the monitor.
    handToMonitor(call.line);
    return;
  }
  if (call.step == Step::Command || call.step == Step::ViaNode) noteBbsSid();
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
  const std::vector<std::string> said = tncWords(call);
  clearDoubt(call);
  // Logged as the TNC said them; the last one says how the TNC is left.
  for (size_t i = 0; i + 1 < said.size(); ++i) journal_.log(said[i]);
  endLostCall(said.empty() ? std::string(kDisconnected) : said.back());
  reportEnd();
}

bool Call::checkTimeout(double now) {
  const CallState& call = call_;
  if (call.tncReady && now - call.lastActivity > kCallTimeoutSeconds) {
    abandon(now - call.lastActivity);
    return true;
  }
  if (call.callActive && !call.tncReady && now - call.triggeredAt > kCallTimeoutSeconds) {
    abandon(now - call.triggeredAt);
    return true;
  }
  return false;
}

// The end of a call that went silent (or whose "MON OFF" was never
// answered).
void Call::abandon(double elapsed) {
  endCall(CallEnd::TimedOut);
  journal_.log("Time out " + numberText(std::llround(elapsed)));
  hangUpTnc(HangUp::AfterTimeOut);
  // The line left without its end goes to the monitor.
  if (handToMonitor(reader_.partial())) reader_.dropPartial();
  reportEnd();
}

void Call::closeFiles() {
  TransferState& t = transfer_;
  if (t.downloadFile) t.downloadFile->close();
  t.downloadFile.reset();
  t.uploadFile.reset();
  t.messageText.reset();
}

void Call::loseLink() {
  if (!call_.callActive) return;
  // The TNC's link itself went: whatever mode it was in is gone with it.
  trans_.linkDown();
  endCall(CallEnd::LinkLost);
  journal_.log("Collegamento perso");
  reportEnd();
}

void Call::endCall(CallEnd how) {
  // A text still arriving is cut off: it waits for the next call.
  Registrar(reg_, base_, files_, journal_, clock_).abandonMessageText();
  abandonForwarding();
  // A TNC left transparent is brought back to its prompt and hung up
  // (the caller's own hang-up, if any, then goes after the escape).
  if (trans_.on() && !trans_.escaping()) trans_.leave(HangUp::AfterFailure);
  CallState& c = call_;
  if (c.callActive) {
    if (summary_.bbs.empty() && !schedule_.entries.empty()) summary_.bbs = schedule_.current().bbsCall;
    summary_.end = how;
    summary_.seconds = clock_.monotonic() - summary_.startedAt;
    summary_.bytesIn = static_cast<int64_t>(reader_.bytesReceived() - bytesInAtStart_);
    summary_.bytesOut = static_cast<int64_t>(wire_.bytesSent() - bytesOutAtStart_);
    // The radio check of a timed-out call writes its own KVT.ERR line.
    endedSilent_ = how == CallEnd::TimedOut && (!c.monitorAnswered || (c.connectSent && !c.answeredSinceConnect));
    reportDue_ = true;
    screen_.holdLastRow(false);
  }
  clearDoubt(c);
  enter(Step::Idle);
  c.tncReady = false;
  c.connectSent = false;
  c.screenValid = false;
  tnc_.monitorOn = false;
  c.callActive = false;
}

}  // namespace kvt
