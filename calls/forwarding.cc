// The call's forwarding step and the station's side of the session.
#include "calls/forwarding.h"

#include <algorithm>
#include <utility>

#include "calls/call.h"
#include "core/error_places.h"
#include "fbb/proposal.h"
#include "fbb/sid.h"
#include "platform/errors.h"
#include "store/expiry.h"
#include "store/forwarded_store.h"
#include "store/message_index.h"
#include "store/own_bids.h"
#include "store/pending_lists.h"
#include "tnc/tnc_link.h"

namespace kvt {
namespace {

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

// A played TNC's reports of a lost link, each on a line of its own.
constexpr std::string_view kDisconnectReport = "*** DISCONNECTED";
constexpr std::string_view kRetryReport = "*** retry count exceeded\r";

// The version the SID carries: the program's number without its date.
constexpr const char* kSidVersion = "3.1";

}  // namespace

StationBook::StationBook(const Parts& p, std::string bbsCall, std::vector<int> slots)
    : p_(p), bbsCall_(std::move(bbsCall)), slots_(std::move(slots)) {
  const int err = bids_.load(p_.files);
  if (err != 0) p_.journal.error(err, place::kForwardBid, {}, kBidRecordName);
}

Decision StationBook::decide(const Proposal& p) {
  if (bids_.holds(p.bid)) {
    p_.journal.log("Rifiutato " + p.bid + " (gia' presente)");
    return {Answer::kHave, {}};
  }
  std::string part = loadPartial(p_.files, bbsCall_, p.bid);
  if (!part.empty()) {
    p_.journal.log("Riprendo " + p.bid + " da " + std::to_string(part.size()));
    return {Answer::kResume, std::move(part)};
  }
  return {};
}

bool StationBook::store(const Proposal& p, const std::string& title, const std::string& text) {
  ForwardedHeader h;
  h.type = p.type;
  h.from = p.from;
  h.to = p.to;
  h.route = p.route;
  h.title = title;
  h.bid = p.bid;
  int n = 0;
  const int err = storeForwardedMessage(p_.base, p_.files, p_.journal, bids_, p_.clock.now(), h, text, n);
  if (err != 0) return false;
  ++received_;
  p_.journal.log("Ricevuto messaggio " + std::to_string(n) + " " + p.bid);
  return true;
}

void StationBook::keepPartial(const Proposal& p, const std::string& stream) {
  // A CR at the very end may be the one a played TNC puts before its
  // disconnect report: left out, the resume goes on a byte earlier.
  std::string_view kept = stream;
  if (reportAtEnd_ && kept.ends_with(kTncDisconnectReport)) kept.remove_suffix(kTncDisconnectReport.size());
  if (!kept.empty() && kept.back() == '\r') kept.remove_suffix(1);
  const int err = savePartial(p_.files, bbsCall_, p.bid, kept);
  if (err != 0) p_.journal.error(err, place::kForwardPartial, p.bid, partialFileName(bbsCall_));
}

void StationBook::delivered(size_t index, Answer how) {
  if (index >= slots_.size()) return;
  const int slot = slots_[index];
  p_.journal.log(std::string(how == Answer::kHave ? "Gia' presente: " : "Inoltrato messaggio ") +
                 std::to_string(p_.pending.pendingNumbers[static_cast<size_t>(slot)]));
  dropQueuedMessage(p_.schedule, p_.files, p_.journal, p_.pending, slot, {});
  ++sent_;
}

bool Call::forwardingWanted() const {
  if (profile_ == nullptr || profile_->forward == SoftwareProfile::Forward::kNone) return false;
  const auto sid = parseSid(call_.bbsSid);
  return sid && sid->fbbProtocol();
}

void Call::noteBbsSid() {
  const std::string_view l = call_.line;
  if (!l.empty() && l.front() == '[' && parseSid(l)) call_.bbsSid = std::string(l);
}

void Call::startForwarding() {
  const auto sid = parseSid(call_.bbsSid);
  // Compressed only over a link that can be made 8-bit clean: a played
  // TNC's by itself, a command-mode TNC's by its transparent mode.
  const bool compressed = profile_->forward == SoftwareProfile::Forward::kCompressed && sid &&
                          sid->compression() == 1 && (link_.setTransparent(true) || trans_.enter());
  // The queue: the table's messages still to go, each with its text and
  // its BID (the one it was given before, or a new one made durable first).
  struct Candidate {
    int slot = 0;
    OwnMessage message;
    std::string text;
  };
  std::vector<Candidate> wanted;
  const int last = std::min(pending_.pendingLoadIndex, PendingList::kSlots);
  for (int slot = pending_.pendingSendIndex; slot >= 1 && slot <= last; ++slot) {
    const int n = pending_.pendingNumbers[static_cast<size_t>(slot)];
    if (n == 0) continue;
    MessageHeader header;
    if (readQueuedHeader(n, header) != Queued::Send) continue;
    std::unique_ptr<TextReader> in;
    const int err = files_.openText(messageFileName(n), in);
    if (err != 0) {
      journal_.error(err, place::kOpenMessageText, call_.line, messageFileName(n));
      continue;
    }
    wanted.push_back({slot, {n, header}, in->content()});
  }
  const std::string from = trimmed(myCall_.substr(0, myCall_.find('-')));
  std::vector<OwnMessage> ownMessages;
  ownMessages.reserve(wanted.size());
  for (const Candidate& q : wanted) ownMessages.push_back(q.message);
  std::vector<std::string> bids;
  OwnBids given;
  if (const int err = given.load(files_); err != 0) {
    journal_.error(err, place::kForwardOwnBid, {}, kOwnBidsName);
  } else {
    given.assign(files_, journal_, place::kForwardOwnBid, clock_.now(), from, ownMessages, bids);
  }
  std::vector<OutgoingMessage> queue;
  std::vector<int> slots;
  for (size_t i = 0; i < wanted.size(); ++i) {
    // Without a durable BID it is not offered: it waits for another call.
    if (i >= bids.size() || bids[i].empty()) continue;
    const MessageHeader& header = wanted[i].message.header;
    OutgoingMessage m;
    m.proposal.type = header.type.empty() || header.type[0] == ' ' ? 'B' : header.type[0];
    m.proposal.from = from;
    m.proposal.to = trimmed(header.to);
    // The default routing ("@I", Enter at "BBS?") names no BBS: the one
    // called routes it, as it does when a user's call sends it without one.
    std::string route = routeOf(header);
    if (route.starts_with(" @ ")) route.erase(0, 3);
    m.proposal.route = route.empty() ? trimmed(schedule_.current().bbsCall) : route;
    m.proposal.bid = bids[i];
    m.title = trimmed(header.title);
    m.text = std::move(wanted[i].text);
    queue.push_back(std::move(m));
    slots.push_back(wanted[i].slot);
  }
  enter(Step::Forwarding);
  call_.forwarding = std::make_shared<ForwardingRun>();
  ForwardingRun& run = *call_.forwarding;
  run.book = std::make_unique<StationBook>(StationBook::Parts{files_, journal_, base_, clock_, schedule_, pending_},
                                           schedule_.current().bbsCall, std::move(slots));
  run.session = std::make_unique<ForwardSession>(*run.book, std::move(queue), compressed ? 1 : -1);
  run.compressed = compressed;
  // A TNC just told TRANS answers it first (its echo, its prompt): the
  // session waits for that to pass (watchTransparent).
  if (!trans_.entering()) beginSession();
}

void Call::beginSession() {
  ForwardingRun& run = *call_.forwarding;
  run.started = true;
  const std::string own = formatSid(kSidVersion, run.compressed);
  journal_.log(own);
  screen_.printLine(own);
  // The SID's CR goes as data too (transparent or not, a line).
  wire_.sendBytes(own + "\r");
  run.session->start();
  flushForwarding();
}

void Call::hangUpTnc(HangUp when) { trans_.leave(when); }

void Call::watchTransparent() {
  const bool wasEntering = trans_.entering();
  trans_.serve();
  if (!call_.callActive || call_.step != Step::Forwarding || !call_.forwarding) return;
  ForwardingRun& run = *call_.forwarding;
  if (wasEntering && !trans_.entering() && !run.started) {
    beginSession();
    return;
  }
  // In transparent mode the TNC's words are data: its report of a lost
  // link is taken as one only when it ends what came and nothing follows
  // for as long as a link in doubt is given (a far end that sent those
  // bytes as data would go on).
  if (!trans_.on() || trans_.escaping() || !run.tail.ends_with(kTncDisconnectReport)) return;
  if (clock_.monotonic() - call_.lastActivity < kLinkDoubtSeconds) return;
  run.book->reportAtEnd();
  abandonForwarding();
  endCall(CallEnd::LinkLost);
  journal_.log(std::string(kTncDisconnectReport.substr(0, kTncDisconnectReport.size() - 1)));
  hangUpTnc(HangUp::AfterFailure);
  reportEnd();
}

void Call::flushForwarding() {
  if (!call_.forwarding) return;
  const std::string out = call_.forwarding->session->takeOutput();
  if (!out.empty()) wire_.sendBytes(out);
}

bool Call::wantsBytes() const {
  return call_.callActive && call_.step == Step::Forwarding && call_.forwarding &&
         (!call_.forwarding->started || !call_.forwarding->session->over());
}

size_t Call::onBytes(std::string_view bytes) {
  call_.lastActivity = clock_.monotonic();
  if (call_.connectSent) call_.answeredSinceConnect = true;
  ForwardingRun& run = *call_.forwarding;
  // The TNC's echo of TRANS and its prompt, before the session began.
  if (!run.started) return bytes.size();
  if (trans_.on()) {
    run.tail.append(bytes.substr(bytes.size() > 32 ? bytes.size() - 32 : 0));
    if (run.tail.size() > 32) run.tail.erase(0, run.tail.size() - 32);
  }
  ForwardSession& s = *run.session;
  // The TNC's own report of the lost link, which a software TNC confirms:
  // what came before it is the session's, the report and what follows go
  // to the call's lines (which end the call). Retries given up are
  // reported on the line before: that line is the link's too (kept as
  // data it would end a message kept for a resume, and the log would not
  // say how the call ended).
  const size_t lost = bytes.find(kDisconnectReport);
  if (lost != std::string_view::npos && (lost == 0 || bytes[lost - 1] == '\r') && link_.takeLinkLoss()) {
    size_t reports = lost;
    const size_t retry = lost - std::min(lost, kRetryReport.size());
    if (bytes.substr(retry, reports - retry) == kRetryReport && (retry == 0 || bytes[retry - 1] == '\r')) {
      reports = retry;
    }
    // The CR before the reports starts their line (a played TNC puts one
    // in when the data stopped mid-line): not the session's. Were it data,
    // a resume only goes on one byte earlier.
    s.receive(bytes.substr(0, reports > 0 ? reports - 1 : 0));
    flushForwarding();
    abandonForwarding();
    // The call ends here as a lost link, as one in a data step does: the
    // reports are logged as the TNC said them, and taken.
    enter(Step::Command);
    if (reports != lost) journal_.log(std::string(kRetryReport.substr(0, kRetryReport.size() - 1)));
    endLostCall(std::string(kDisconnectReport));
    reportEnd();
    size_t end = lost + kDisconnectReport.size();
    if (end < bytes.size() && bytes[end] == '\r') ++end;
    return end;
  }
  const size_t n = s.receive(bytes);
  flushForwarding();
  if (s.over()) finishForwarding();
  return n;
}

void Call::finishForwarding() {
  if (!call_.forwarding) return;
  ForwardingRun& run = *call_.forwarding;
  const bool done = run.session->step() == ForwardSession::Step::kDone;
  journal_.log("Inoltro " + std::string(done ? "concluso" : "interrotto") + ": " + std::to_string(run.book->sent()) +
               " inviati, " + std::to_string(run.book->received()) + " ricevuti");
  if (!done) journal_.error(kErrDeviceIo, place::kForwardSession, run.session->failure());
  countForwarded(run);
  // The queue's undelivered messages stay in MF for the next call; when
  // the table went whole, the file goes as after a message phase.
  const int last = std::min(pending_.pendingLoadIndex, PendingList::kSlots);
  bool allGone = true;
  for (int slot = std::max(pending_.pendingSendIndex, 1); slot <= last; ++slot) {
    if (pending_.pendingNumbers[static_cast<size_t>(slot)] != 0) allGone = false;
  }
  if (allGone && last >= 1) {
    pending_.pendingSendIndex = last + 1;
    finishPendingList(schedule_, files_, journal_, pending_, {});
  }
  pending_.messagesDone = true;
  call_.forwardingDone = true;
  call_.forwarding.reset();
  // The TNC hangs up; its "*** DISCONNECTED" ends the call, well when the
  // session ended well (the hang-up is then this call's bye).
  call_.byeSent = done;
  link_.setTransparent(false);
  enter(Step::Command);
  // A transparent TNC hears the escape first, and "D" after it.
  hangUpTnc(HangUp::AfterForwarding);
}

// What the session moved goes into the call's summary, as the messages
// sent and read of a user's call do.
void Call::countForwarded(const ForwardingRun& run) {
  summary_.messagesSent += run.book->sent();
  summary_.messagesRead += run.book->received();
}

void Call::abandonForwarding() {
  if (!call_.forwarding) return;
  call_.forwarding->session->disconnected();
  journal_.log("Inoltro interrotto: collegamento perso");
  countForwarded(*call_.forwarding);
  call_.forwarding.reset();
  link_.setTransparent(false);
}

}  // namespace kvt
