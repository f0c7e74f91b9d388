// The partner's side of an FBB forwarding session as a state machine.
#include "fbb/forward_session.h"

#include <utility>

#include "fbb/compressed_stream.h"

namespace kvt {
namespace {

// Bounds line_ when no CR arrives: the 513th byte of a line ends the session. Lines of a plain
// message are held to it too.
constexpr size_t kMaxLine = 512;
constexpr char kCtrlZ = 0x1A;

// "FS", "F>" and the proposal lines compare on their first two bytes.
bool starts(std::string_view l, std::string_view p) { return l.substr(0, p.size()) == p; }

}  // namespace

// A negative `compression` means plain text; otherwise it is the stream version, 0 or 1. The
// proposed size is that of the uncompressed text in both cases.
ForwardSession::ForwardSession(ForwardBook& book, std::vector<OutgoingMessage> queue, int compression)
    : book_(book), queue_(std::move(queue)), compression_(compression) {
  for (OutgoingMessage& m : queue_) {
    m.proposal.compressed = compression_ >= 0;
    m.proposal.size = static_cast<uint32_t>(m.text.size());
  }
}

void ForwardSession::enter(Step s) { step_ = s; }

// Hands over the collected output and empties it, so nothing is sent twice.
std::string ForwardSession::takeOutput() { return std::exchange(out_, {}); }

void ForwardSession::sendLine(std::string_view l) {
  out_ += l;
  out_ += '\r';
}

// Does nothing once the session is over, so the first reason is the one kept.
void ForwardSession::fail(std::string why) {
  if (over()) return;
  failure_ = std::move(why);
  enter(Step::kFailed);
}

void ForwardSession::start() {
  if (step_ != Step::kIdle) return;
  ourTurn(false);
}

// Our turn: a block when there is one to offer; otherwise FF, or FQ when
// they just said FF too.
void ForwardSession::ourTurn(bool theySaidFF) {
  if (nextOut_ < queue_.size()) return proposeBlock();
  if (theySaidFF) {
    sendLine("FQ");
    return enter(Step::kDone);
  }
  sendLine("FF");
  enter(Step::kTheirTurn);
}

// block_ keeps the queue indexes in the order of the lines sent, because the answers are matched
// by position. nextOut_ moves on as soon as a message is proposed, so one that the partner puts
// off is not offered again in this session.
void ForwardSession::proposeBlock() {
  block_.clear();
  std::vector<std::string> lines;
  uint64_t bytes = 0;
  while (nextOut_ < queue_.size() && block_.size() < kMaxProposals) {
    // A message that would take the block past its bytes waits for the
    // next one; first in its block, it goes alone whatever its size.
    const uint64_t size = queue_[nextOut_].proposal.size;
    if (!block_.empty() && bytes + size > kMaxBlockBytes) break;
    bytes += size;
    block_.push_back(nextOut_);
    lines.push_back(formatProposal(queue_[nextOut_].proposal));
    ++nextOut_;
  }
  for (const std::string& l : lines) sendLine(l);
  sendLine(formatChecksumLine(proposalChecksum(lines)));
  enter(Step::kOurProposals);
}

void ForwardSession::sendMessage(const OutgoingMessage& m, uint32_t offset) {
  if (compression_ < 0) {
    sendLine(m.title);
    // CR LF (or LF alone) line ends go out as CR.
    std::string t;
    t.reserve(m.text.size());
    for (size_t i = 0; i < m.text.size(); ++i) {
      const char c = m.text[i];
      if (c == '\n') {
        // After a CR the LF is dropped, as the CR was already copied; a lone LF becomes CR.
        // "a\r\nb\nc" goes out as "a\rb\rc\r".
        if (i == 0 || m.text[i - 1] != '\r') t += '\r';
        continue;
      }
      t += c;
    }
    // Closes an unfinished last line, so that Ctrl-Z stands on a line of its own.
    if (!t.empty() && t.back() != '\r') t += '\r';
    out_ += t;
    out_ += kCtrlZ;
    out_ += '\r';
    return;
  }
  const std::string stream = compressStream(m.text, compression_);
  // At or past the end of the stream there is nothing to resume, so all of it is sent from 0.
  out_ += frameMessage(m.title, stream, offset < stream.size() ? offset : 0);
}

// Needs exactly one answer per proposal, since position is the only link between them. Accepted
// messages are written out at once, in order, but only noted in pending_; the book hears of them
// in deliverPending().
void ForwardSession::takeAnswers(std::string_view l) {
  const auto answers = parseAnswers(l);
  if (!answers || answers->size() != block_.size()) return fail("FS answer does not match the proposals: " + std::string(l));
  for (size_t i = 0; i < block_.size(); ++i) {
    const FsAnswer& a = (*answers)[i];
    const size_t index = block_[i];
    switch (a.answer) {
      case Answer::kAccept:
      case Answer::kResume:
        sendMessage(queue_[index], a.answer == Answer::kResume ? a.offset : 0);
        pending_.emplace_back(index, a.answer);
        break;
      case Answer::kHave:
        pending_.emplace_back(index, a.answer);
        break;
      default:  // later, rejected, held, error: stays queued for another call
        break;
    }
  }
  block_.clear();
  theirLines_.clear();
  theirs_.clear();
  enter(Step::kTheirTurn);
}

// Runs when the partner makes its next valid move (F>, FF or FQ), which is taken as proof that the
// messages arrived. If the line drops before that, they are not reported as delivered.
void ForwardSession::deliverPending() {
  for (const auto& [index, how] : pending_) book_.delivered(index, how);
  pending_.clear();
}

// Bytes go to the block reader while a compressed message is due, and are gathered into lines
// otherwise. The choice is made anew on each pass, because one buffer may hold the end of a
// message and the command lines after it. Returns how many bytes were used; those after the end of
// the session are left.
size_t ForwardSession::receive(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size() && !over()) {
    if (step_ == Step::kReceiving && compression_ >= 0) {
      i += feedBlock(bytes.substr(i));
      continue;
    }
    const char c = bytes[i++];
    // Drops the LF of a CR LF pair, even when the two come in separate calls, as lastCr_ outlives
    // the call.
    if (c == '\n' && lastCr_) {
      lastCr_ = false;
      continue;
    }
    lastCr_ = c == '\r';
    if (c == '\r') {
      const std::string l = std::exchange(line_, {});
      line(l);
      continue;
    }
    line_ += c;
    if (line_.size() > kMaxLine) fail("line too long");
  }
  return i;
}

void ForwardSession::line(std::string_view l) {
  switch (step_) {
    case Step::kOurProposals:
      if (starts(l, "FS")) return takeAnswers(l);
      if (starts(l, "*")) return fail(std::string(l));
      if (l.empty()) return;
      return fail("expected FS: " + std::string(l));
    case Step::kTheirTurn:
      return theirLine(l);
    case Step::kReceiving:
      return plainLine(l);
    default:
      return;
  }
}

// Raw lines and parsed proposals are kept side by side: the checksum is taken over the lines as
// received, and a proposal that does not parse still holds its place, so the answers match in
// number.
void ForwardSession::theirLine(std::string_view l) {
  if (l.empty()) return;
  if (starts(l, "*")) return fail(std::string(l));
  if (starts(l, "FA") || starts(l, "FB")) {
    if (theirLines_.size() == kMaxProposals) return fail("more than 5 proposals");
    theirLines_.emplace_back(l);
    theirs_.push_back(parseProposal(l));
    return;
  }
  if (starts(l, "F>")) {
    if (theirLines_.empty()) return fail("F> without proposals");
    const auto sum = parseChecksumLine(l);
    // When the line yields no checksum, nothing is compared and the block is accepted.
    if (sum && *sum != proposalChecksum(theirLines_)) return fail("proposal checksum wrong");
    deliverPending();
    return answerBlock();
  }
  if (!theirLines_.empty()) return fail("proposal block not closed by F>: " + std::string(l));
  if (l == "FF") {
    deliverPending();
    return ourTurn(true);
  }
  if (l == "FQ") {
    deliverPending();
    return enter(Step::kDone);
  }
  fail("unexpected line: " + std::string(l));
}

// Gives one answer per proposal, but queues only the accepted and resumed ones in incoming_. The
// messages are then matched to that list in order, with current_ as the position.
void ForwardSession::answerBlock() {
  std::vector<FsAnswer> answers;
  incoming_.clear();
  for (const std::optional<Proposal>& p : theirs_) {
    FsAnswer a;
    if (!p || (p->compressed && compression_ < 0)) {
      // A proposal that does not parse, or compressed when plain was agreed
      // (in a compressed session FB, a binary file, comes framed as FA does).
      a.answer = Answer::kError;
    } else {
      Decision d = book_.decide(*p);
      a.answer = d.answer;
      if (d.answer == Answer::kResume) {
        // A partial no longer than the stream header holds no coded data, so the message is taken
        // from the start. The decision is changed along with the answer because compressedDone()
        // reads it later.
        if (d.partial.size() <= streamHeaderSize(compression_)) {
          a.answer = Answer::kAccept;
          d.answer = Answer::kAccept;
          d.partial.clear();
        } else {
          a.offset = static_cast<uint32_t>(d.partial.size());
        }
      }
      if (a.answer == Answer::kAccept || a.answer == Answer::kResume) incoming_.push_back({*p, std::move(d)});
    }
    // Without letters "E" is no answer: a malformed proposal is "later".
    if (a.answer == Answer::kError && compression_ < 0) a.answer = Answer::kLater;
    answers.push_back(a);
  }
  theirLines_.clear();
  theirs_.clear();
  sendLine(formatAnswers(answers, compression_ >= 0));
  current_ = 0;
  // With nothing accepted no message will follow, so the turn is ours at once.
  if (incoming_.empty()) return ourTurn(false);
  enter(Step::kReceiving);
  nextIncoming();
}

void ForwardSession::nextIncoming() {
  titleSeen_ = false;
  title_.clear();
  text_.clear();
  // A reader that is done or failed takes no more bytes, so each message gets a new one.
  reader_ = BlockReader(kMaxForwardedText);
}

// The first line is the title, even when empty. Ctrl-Z ends the message: text before it on the
// same line is kept as a last line, and what follows it on that line is dropped.
void ForwardSession::plainLine(std::string_view l) {
  if (!titleSeen_) {
    title_ = std::string(l);
    titleSeen_ = true;
    return;
  }
  const size_t z = l.find(kCtrlZ);
  if (z == std::string_view::npos) {
    // The 2 is for the CR LF added below.
    if (text_.size() + l.size() + 2 > kMaxForwardedText) return fail("message too long");
    text_ += l;
    text_ += "\r\n";
    return;
  }
  if (z > 0) {
    text_ += l.substr(0, z);
    text_ += "\r\n";
  }
  const Incoming& in = incoming_[current_];
  if (!book_.store(in.proposal, title_, text_)) return fail("message not stored: " + in.proposal.bid);
  if (++current_ < incoming_.size()) return nextIncoming();
  ourTurn(false);
}

size_t ForwardSession::feedBlock(std::string_view bytes) {
  const size_t n = reader_.feed(bytes);
  if (reader_.state() == BlockReader::State::kFailed) {
    // Passes an empty partial, so bytes from a broken frame are not offered for a later resume.
    book_.keepPartial(incoming_[current_].proposal, {});
    fail(std::string("compressed message: ") + blockFaultName(reader_.fault()));
  } else if (reader_.state() == BlockReader::State::kDone) {
    compressedDone();
  }
  return n;
}

void ForwardSession::compressedDone() {
  const Incoming& in = incoming_[current_];
  std::string stream = reader_.data();
  if (in.decision.answer == Answer::kResume) {
    const size_t header = streamHeaderSize(compression_);
    if (reader_.offset() != in.decision.partial.size() || stream.size() < header) {
      book_.keepPartial(in.proposal, {});
      return fail("resumed message from the wrong offset");
    }
    // The resumed stream repeats the header, which the partial already has. With 750 bytes held,
    // the new data loses its first 6 in version 1 and the rest follows byte 750; the decoding
    // below then checks the joined stream.
    stream = in.decision.partial + stream.substr(header);
  } else if (reader_.offset() != 0) {
    return fail("message from an offset not asked for");
  }
  std::string text;
  const StreamFault f = decompressStream(stream, compression_, text);
  if (f != StreamFault::kNone) {
    book_.keepPartial(in.proposal, {});
    return fail(std::string("compressed message ") + in.proposal.bid + ": " + streamFaultName(f));
  }
  if (!book_.store(in.proposal, reader_.title(), text)) return fail("message not stored: " + in.proposal.bid);
  // Comes after the store, so a message that could not be stored leaves the partial as it was.
  book_.keepPartial(in.proposal, {});
  if (++current_ < incoming_.size()) return nextIncoming();
  ourTurn(false);
}

void ForwardSession::disconnected() {
  if (over()) return;
  // Before the header is complete the offset is unknown and no data has come, so a partial kept
  // earlier is left alone.
  if (step_ == Step::kReceiving && current_ < incoming_.size() && compression_ >= 0 && reader_.headerSeen()) {
    const Incoming& in = incoming_[current_];
    std::string kept = reader_.data();
    if (in.decision.answer == Answer::kResume && reader_.offset() == in.decision.partial.size()) {
      const size_t header = streamHeaderSize(compression_);
      // Joins as compressedDone() does: 750 bytes held and 506 received in version 1 make 1250. If
      // no more than the header came, the old partial is kept unchanged.
      kept = kept.size() > header ? in.decision.partial + kept.substr(header) : in.decision.partial;
    }
    book_.keepPartial(in.proposal, kept.size() > streamHeaderSize(compression_) ? kept : std::string());
  }
  fail("disconnected");
}

}  // namespace kvt
