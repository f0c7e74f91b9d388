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
  // Compressed only over a link that can be made 8-bit clean.
  const bool compressed = profile_->forward == SoftwareProfile::Forward::kCompressed && sid &&
                          sid->compression() == 1 && link_.setTransparent(true);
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
    std::string route = trimmed(header.atBbs);
    if (!route.empty() && route.front() == '@') route.erase(0, 1);
    m.proposal.route = route.empty() ? schedule_.current().bbsCall : route;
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
  const std::string own = formatSid(kSidVersion, compressed);
  journal_.log(own);
  screen_.printLine(own);
  // The SID's CR goes as data too (transparent or not, a line).
  wire_.sendBytes(own + "\r");
  run.session->start();
  flushForwarding();
}

void Call::flushForwarding() {
  if (!call_.forwarding) return;
  const std::string out = call_.forwarding->session->takeOutput();
  if (!out.empty()) wire_.sendBytes(out);
}

bool Call::wantsBytes() const {
  return call_.callActive && call_.step == Step::Forwarding && call_.forwarding && !call_.forwarding->session->over();
}

size_t Call::onBytes(std::string_view bytes) {
  call_.lastActivity = clock_.monotonic();
  if (call_.connectSent) call_.answeredSinceConnect = true;
  ForwardSession& s = *call_.forwarding->session;
  // The TNC's own report of the lost link, which a software TNC confirms:
  // what came before it is the session's, the report and what follows go
  // to the call's lines (which end the call).
  const size_t lost = bytes.find("*** DISCONNECTED");
  if (lost != std::string_view::npos && (lost == 0 || bytes[lost - 1] == '\r') && link_.takeLinkLoss()) {
    // The CR before the report starts its line (a played TNC puts one in
    // when the data stopped mid-line): not the session's. Were it data, a
    // resume only goes on one byte earlier.
    s.receive(bytes.substr(0, lost > 0 ? lost - 1 : 0));
    flushForwarding();
    abandonForwarding();
    enter(Step::Command);
    return lost;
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
  hangUp(wire_, HangUp::AfterForwarding);
}

void Call::abandonForwarding() {
  if (!call_.forwarding) return;
  call_.forwarding->session->disconnected();
  journal_.log("Inoltro interrotto: collegamento perso");
  call_.forwarding.reset();
  link_.setTransparent(false);
}

}  // namespace kvt
