// The forwarding BBS of the simulator (see fbb_forward.h).
#include "tools/tncsim/fbb_forward.h"

#include <cstdio>
#include <sstream>

#include "fbb/compressed_stream.h"

namespace tncsim {
namespace {

// Splits on runs of white space, so an empty field does not show as an empty word: it shortens the
// list, which callersLine() notices by the count of seven.
std::vector<std::string> words(const std::string& l) {
  std::istringstream in(l);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// The plain sum, not yet cut to a byte. A line's CR is not in it; callers add that themselves and
// mask the result with 0xFF.
unsigned byteSum(std::string_view s) {
  unsigned n = 0;
  for (const char c : s) n += static_cast<unsigned char>(c);
  return n;
}

// The mask keeps the value to two digits, which with the NUL fit in b: 0x134 gives "34".
std::string hex2(unsigned v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v & 0xFFu);
  return b;
}

// CR LF or LF line ends to CR, as the text goes on the air.
std::string crLines(const std::string& t) {
  std::string o;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') continue;
    o += t[i] == '\n' ? '\r' : t[i];
  }
  // A text that is not empty ends with a CR, so the Ctrl-Z that sendItem() puts after it stands at
  // the start of a line. An empty text stays empty.
  if (!o.empty() && o.back() != '\r') o += '\r';
  return o;
}

}  // namespace

// memory and faults are held by reference: they must outlive this object, and what it changes in
// them is there for the next connection.
FbbForward::FbbForward(bool b1, std::vector<FwdItem> own, FwdMemory& memory, FwdFaults& faults, Out out)
    : b1_(b1), own_(std::move(own)), mem_(memory), faults_(faults), out_(std::move(out)) {}

// The text goes out before the link is closed. With the state at Over, input() drops the rest of
// the bytes it was given and linkLost() keeps no part of a message.
void FbbForward::protocolError(const std::string& what) {
  say(what);
  out_.event("forwarding ends: " + what);
  state_ = State::Over;
  out_.hangUp();
}

void FbbForward::input(std::string_view bytes) {
  for (const char c : bytes) {
    // Asked before each byte, since the line or frame just finished may have ended the session in
    // the middle of a chunk.
    if (state_ == State::Over) return;
    // Under B1 a message comes in binary frames where CR and LF are ordinary data, so these bytes
    // must not reach the line code below.
    if (state_ == State::Taking && b1_) {
      takeByte(static_cast<uint8_t>(c));
      continue;
    }
    if (c == '\n') continue;
    if (c != '\r') {
      // Longer lines are cut, not refused: the CR still ends them. Plain message text passes here
      // too.
      if (line_.size() < 2048) line_ += c;
      continue;
    }
    std::string l;
    l.swap(line_);
    lineIn(l);
  }
}

void FbbForward::linkLost() {
  // From step 3 on the header is complete. fdata_ grows byte by byte, so a block cut in its middle
  // counts as well.
  if (state_ == State::Taking && b1_ && takeIndex_ < taking_.size() && fstep_ >= 3) {
    Offer& o = taking_[takeIndex_];
    std::string kept = fdata_;
    // A resumed transfer repeats the first 6 bytes of the stream, which o.kept already has. With
    // 300 kept and 56 now received, 300 + 50 = 350 bytes are kept.
    if (o.resume) kept = fdata_.size() > 6 ? o.kept + fdata_.substr(6) : o.kept;
    if (kept.size() > 6) {
      mem_.part[o.item.bid] = kept;
      out_.event("kept " + std::to_string(kept.size()) + " bytes of " + o.item.bid);
    }
  }
  state_ = State::Over;
}

void FbbForward::lineIn(const std::string& l) {
  switch (state_) {
    case State::Callers: return callersLine(l);
    case State::Answers: return answersLine(l);
    case State::Taking: return takenPlain(l);
    case State::Over: return;
  }
}

// Runs when the partner sends its next proposal, FF or FQ, which shows that it took the last
// block. If the link falls before that, the items stay unmarked and a later connection offers them
// again.
void FbbForward::markForwarded() {
  for (const size_t i : toMark_) {
    mem_.forwarded.insert(own_[i].bid);
    out_.event("forwarded " + own_[i].bid);
  }
  toMark_.clear();
}

void FbbForward::callersLine(const std::string& l) {
  if (l.empty()) {
    // fbb hangs up without a word.
    out_.event("forwarding ends: empty line");
    state_ = State::Over;
    out_.hangUp();
    return;
  }
  if (l[0] == '*') return;
  if (l[0] != 'F') return protocolError("*** Protocol error: Line starting with a letter which is not \"F\" or \"*\".");
  const std::string cmd = l.substr(0, 2);
  if (cmd == "FA" || cmd == "FB") {
    markForwarded();
    if (raw_.size() == 5) return protocolError("*** Protocol error: More than 5 proposals have been received.");
    raw_.push_back(l);
    return;
  }
  if (cmd == "F>") {
    unsigned sum = 0;
    // Each proposal counts with its CR. The number after "F>" must bring the sum to 0 modulo 256:
    // a sum of 0x1234 needs CC, as 0x34 + 0xCC = 0x100. An "F>" without a number is taken
    // unchecked.
    for (const std::string& r : raw_) sum += byteSum(r) + '\r';
    const std::vector<std::string> w = words(l.substr(2));
    if (!w.empty()) {
      const unsigned given = static_cast<unsigned>(std::strtoul(w[0].c_str(), nullptr, 16));
      if (((sum + given) & 0xFFu) != 0) return protocolError("*** Checksum error (Checsum of proposals is wrong.)");
    }
    std::string answer = "FS ";
    taking_.clear();
    for (const std::string& r : raw_) {
      const std::vector<std::string> w2 = words(r);
      // The seven words are command, type, from, at, to, BID and size. A bad proposal still gets
      // its letter, because the partner matches answers to proposals by position.
      if (w2.size() != 7 || w2[5].size() > 12 || w2[1].size() != 1) {
        answer += b1_ ? 'E' : '=';
        continue;
      }
      Offer o;
      o.item.type = w2[1][0];
      o.item.from = w2[2];
      o.item.at = w2[3];
      o.item.to = w2[4];
      o.item.bid = w2[5];
      if (mem_.heldBids.count(o.item.bid) != 0) {
        answer += b1_ ? 'N' : '-';
        continue;
      }
      const auto kept = mem_.part.find(o.item.bid);
      if (b1_ && kept != mem_.part.end()) {
        o.resume = true;
        o.kept = kept->second;
        // The number tells the partner where to go on: with 350 bytes kept the answer holds
        // "A350".
        answer += 'A' + std::to_string(o.kept.size());
      } else {
        answer += b1_ ? 'Y' : '+';
      }
      // Only accepted proposals get here, in the order in which the messages will arrive;
      // takeIndex_ walks through them.
      taking_.push_back(o);
    }
    raw_.clear();
    say(answer);
    takeIndex_ = 0;
    // With all refused the partner has nothing to send, so the turn passes to this side at once.
    if (taking_.empty()) return ourBlock(false);
    state_ = State::Taking;
    nextTaking();
    return;
  }
  if (cmd == "FF") {
    markForwarded();
    ourBlock(true);
    return;
  }
  if (cmd == "FQ") {
    markForwarded();
    out_.event("forwarding ends: FQ from the partner");
    // No hangUp() here, unlike the other endings: the partner that said FQ closes the link.
    state_ = State::Over;
    return;
  }
  protocolError("*** Protocol error: Command must be \"FA\", \"FB\", \"F>\", \"FF\" or \"FQ\".");
}

// Clears what belongs to one message. takeIndex_ is the caller's business and must already point
// at the next offer.
void FbbForward::nextTaking() {
  haveTitle_ = false;
  body_.clear();
  fstep_ = 0;
  fneed_ = 0;
  fhead_.clear();
  fdata_.clear();
  fsum_ = 0;
}

void FbbForward::takenPlain(const std::string& l) {
  Offer& o = taking_[takeIndex_];
  if (!haveTitle_) {
    o.item.title = l;
    haveTitle_ = true;
    return;
  }
  // Ctrl-Z ends the message wherever it stands in the line: the text before it becomes a last line
  // with CR LF, what follows it is dropped.
  const size_t z = l.find('\x1a');
  if (z == std::string::npos) {
    body_ += l + "\r\n";
    return;
  }
  if (z > 0) body_ += l.substr(0, z) + "\r\n";
  o.item.text = body_;
  mem_.heldBids.insert(o.item.bid);
  mem_.received.push_back(o.item);
  out_.event("received " + o.item.bid + " \"" + o.item.title + "\"");
  if (++takeIndex_ < taking_.size()) return nextTaking();
  ourBlock(false);
}

// One step per byte: 0 start, 1 header length, 2 header, 3 start of a block or the end mark, 4
// block length, 5 data, 6 checksum. Steps 3 to 5 repeat for each block.
void FbbForward::takeByte(uint8_t b) {
  switch (fstep_) {
    case 0:
      if (b != 1) return protocolError("*** Protocol error: Received binary frame is not a header.");
      fstep_ = 1;
      return;
    case 1:
      fneed_ = b;
      fstep_ = 2;
      return;
    case 2:
      fhead_ += static_cast<char>(b);
      if (--fneed_ == 0) fstep_ = 3;
      return;
    case 3:
      if (b == 2) {
        fstep_ = 4;
      } else if (b == 4) {
        fstep_ = 6;
      } else {
        protocolError("*** Protocol error: Received binary frame is not DATA (DT), not EOT (ET).");
      }
      return;
    case 4:
      // A length byte cannot say 256, so 0 stands for it.
      fneed_ = b == 0 ? 256 : b;
      fstep_ = 5;
      return;
    case 5:
      fdata_ += static_cast<char>(b);
      fsum_ += b;
      if (--fneed_ == 0) fstep_ = 3;
      return;
    case 6:
      // The sum covers the data bytes alone, without header and lengths, and must come to 0 modulo
      // 256 with this last byte.
      if (((fsum_ + b) & 0xFFu) != 0) return protocolError("*** Checksum error (Checsum of message is wrong.)");
      takenCompressed();
      return;
    default:
      return;
  }
}

void FbbForward::takenCompressed() {
  Offer& o = taking_[takeIndex_];
  const size_t nul = fhead_.find('\0');
  o.item.title = fhead_.substr(0, nul);
  // The header is title, NUL, offset, NUL. strtol skips the blanks that pad the offset on the
  // left.
  const long offset = nul == std::string::npos ? 0 : std::strtol(fhead_.c_str() + nul + 1, nullptr, 10);
  std::string stream = fdata_;
  if (o.resume) {
    // The partner must go on exactly where the kept bytes end. If not, they are thrown away, so
    // that the next offer of this BID is taken from the beginning.
    if (offset != static_cast<long>(o.kept.size()) || fdata_.size() < 6) {
      mem_.part.erase(o.item.bid);
      return protocolError("*** Checksum error (Binary file has been changed.)");
    }
    stream = o.kept + fdata_.substr(6);
  }
  std::string text;
  const kvt::StreamFault f = kvt::decompressStream(stream, 1, text);
  // Done before the result is looked at: kept bytes that led to a bad stream must not be resumed
  // again.
  mem_.part.erase(o.item.bid);
  if (f != kvt::StreamFault::kNone) {
    out_.event("bad stream for " + o.item.bid + ": " + kvt::streamFaultName(f));
    state_ = State::Over;
    out_.hangUp();
    return;
  }
  o.item.text = text;
  mem_.heldBids.insert(o.item.bid);
  mem_.received.push_back(o.item);
  out_.event("received " + o.item.bid + " \"" + o.item.title + "\"");
  if (++takeIndex_ < taking_.size()) return nextTaking();
  ourBlock(false);
}

// nextOwn_ only moves forward, so an item is offered at most once in a connection, even if the
// partner defers it.
void FbbForward::ourBlock(bool afterTheirFF) {
  proposed_.clear();
  std::vector<std::string> lines;
  while (nextOwn_ < own_.size() && proposed_.size() < 5) {
    const FwdItem& it = own_[nextOwn_];
    if (mem_.forwarded.count(it.bid) == 0) {
      proposed_.push_back(nextOwn_);
      lines.push_back(std::string(b1_ ? "FA " : "FB ") + it.type + " " + it.from + " " + it.at + " " + it.to + " " +
                      it.bid + " " + std::to_string(it.text.size()));
    }
    ++nextOwn_;
  }
  if (lines.empty()) {
    // Nothing of ours: FF after their block, FQ after their FF.
    if (!afterTheirFF) {
      taking_.clear();
      say("FF");
      // After our FF the partner has the turn: it may propose again, or send its own FF, which
      // then gets FQ.
      state_ = State::Callers;
      return;
    }
    say("FQ");
    out_.event("forwarding ends: FQ");
    state_ = State::Over;
    out_.hangUp();
    return;
  }
  taking_.clear();
  unsigned sum = 0;
  for (const std::string& l : lines) {
    say(l);
    sum += byteSum(l) + '\r';
  }
  // The outer mask matters when the low byte of the sum is 0: 0x100 would be three digits, and
  // becomes 00.
  say("F> " + hex2((0x100u - (sum & 0xFFu)) & 0xFFu));
  state_ = State::Answers;
}

void FbbForward::answersLine(const std::string& l) {
  if (l.rfind("FS", 0) != 0) return protocolError("*** Protocol error: expected FS.");
  std::string a = l.substr(2);
  while (!a.empty() && a.front() == ' ') a.erase(0, 1);
  size_t k = 0;
  std::vector<std::pair<char, long>> got;
  // "YA350N" gives three answers: Y, A with 350, and N. Digits count only after "!" or "A".
  while (k < a.size() && a[k] != ' ') {
    const char c = a[k++];
    long n = 0;
    if (c == '!' || c == 'A') {
      while (k < a.size() && a[k] >= '0' && a[k] <= '9') n = n * 10 + (a[k++] - '0');
    }
    got.emplace_back(c, n);
  }
  // Checked before anything is sent, because answer i decides on proposal i.
  if (got.size() != proposed_.size()) return protocolError("*** Protocol error: wrong number of answers.");
  for (size_t i = 0; i < got.size(); ++i) {
    const size_t idx = proposed_[i];
    switch (got[i].first) {
      case '+': case 'Y': sendItem(own_[idx], 0); toMark_.push_back(idx); break;
      case '!': case 'A': sendItem(own_[idx], got[i].second); toMark_.push_back(idx); break;
      // A message the partner already has is settled now; there is no transfer to wait for.
      case '-': case 'N': mem_.forwarded.insert(own_[idx].bid); out_.event("partner holds " + own_[idx].bid); break;
      default: out_.event("partner defers " + own_[idx].bid); break;
    }
    if (state_ == State::Over) return;
  }
  proposed_.clear();
  state_ = State::Callers;
}

// it must be a reference into own_, since its index is found from its address. Without B1 from has
// no effect and the whole text goes out.
void FbbForward::sendItem(const FwdItem& it, long from) {
  if (!b1_) {
    out_.bytes(it.title + "\r" + crLines(it.text) + "\x1a\r");
    return;
  }
  std::string stream = kvt::compressStream(it.text, 1);
  const long index = static_cast<long>(&it - own_.data());
  // The byte is flipped before the checksum is made, so the frames add up and the fault lies in
  // the compressed stream itself.
  if (faults_.damageItem == index && stream.size() > 10) {
    stream[10] = static_cast<char>(stream[10] ^ 0x40);
    faults_.damageItem = -1;
    out_.event("damaged the stream of " + it.bid);
  }
  // An offset outside the stream means a start from 0, and the header below says so.
  if (from < 0 || static_cast<size_t>(from) >= stream.size()) from = 0;
  char off[24];
  std::snprintf(off, sizeof off, "%6ld", from);
  std::string head = it.title;
  // Added as a char, since a literal would end at its NUL. A title of 10 characters gives a header
  // of 10 + 1 + 6 + 1 = 18 bytes.
  head += '\0';
  head += off;
  head += '\0';
  std::string f;
  f += '\x01';
  f += static_cast<char>(head.size());
  f += head;
  std::string data = from == 0 ? stream : stream.substr(0, 6) + stream.substr(static_cast<size_t>(from));
  unsigned sum = 0;
  // The resumed header goes in a block of its own, then 250 a block.
  size_t at = 0;
  while (at < data.size()) {
    // A stream of 900 bytes resumed at 350 leaves 6 + 550 to send, in blocks of 6, 250, 250 and
    // 50.
    const size_t n = (from != 0 && at == 0) ? 6 : std::min<size_t>(250, data.size() - at);
    f += '\x02';
    f += static_cast<char>(n);
    f += data.substr(at, n);
    sum += byteSum(data.substr(at, n));
    at += n;
  }
  f += '\x04';
  f += static_cast<char>((0x100u - (sum & 0xFFu)) & 0xFFu);
  // Counts bytes of the frames, header included. An item too short to be cut goes out whole and
  // the fault waits for a later one.
  if (faults_.cutAfterBytes >= 0 && static_cast<size_t>(faults_.cutAfterBytes) < f.size()) {
    out_.bytes(f.substr(0, static_cast<size_t>(faults_.cutAfterBytes)));
    out_.event("hanging up in the middle of " + it.bid);
    faults_.cutAfterBytes = -1;
    state_ = State::Over;
    out_.hangUp();
    return;
  }
  out_.bytes(f);
}

}  // namespace tncsim
