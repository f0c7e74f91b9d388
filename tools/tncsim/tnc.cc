/*
 * Simulates a packet-radio TNC as a state machine over bytes and millisecond times handed in by
 * the caller. Station bytes pass through receive, which sends them to the command interpreter, the
 * node or the BBS now active, according to the mode, link and peer at that byte. Answers collect
 * in out_ until takeOutput hands them on, so nothing here does terminal or network I/O. Connect
 * answers, monitored frames and the transparent escape wait for tick, which the caller is expected
 * to run when nextDeadline falls due. Received messages and uploads go to a ReceivedStore, one for
 * each BBS.
 */
#include "tools/tncsim/tnc.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/tncsim/text.h"

namespace tncsim {

namespace {


// Takes the first word in capitals and leaves the rest as typed, trimmed: " c  iw2bsr " gives "C"
// and "iw2bsr". Blank text gives two empty strings, and callers test word to skip such lines.
void splitWord(std::string_view text, std::string& word, std::string& rest) {
  const std::string t = trim(text);
  const auto sp = t.find_first_of(" \t");
  word = upper(t.substr(0, sp));
  rest = sp == std::string::npos ? "" : trim(t.substr(sp));
}

bool writeLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  // Binary mode keeps each line end a single LF. The flush comes before the stream state is read,
  // so a write error still hidden in the buffer, like a full disk, is reported.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& l : lines) out << l << '\n';
  out.flush();
  return static_cast<bool>(out);
}

constexpr size_t kMaxInputLine = 4096;
constexpr size_t kMonitorBacklog = 2048;

}  // namespace

std::string safeFileName(std::string_view name) {
  const auto cut = name.find_last_of("/\\:");
  if (cut != std::string_view::npos) name = name.substr(cut + 1);
  std::string out;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
    out += ok ? c : '_';
  }
  // Dots are allowed characters, so ".." passes the loop unchanged and must be caught here, as
  // must the empty name left by a trailing slash.
  if (out.empty() || out == "." || out == "..") out = "NONAME";
  return out;
}

std::string ReceivedStore::saveMessage(const ReceivedMessage& m) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = fs::path(dir_) / "messages";
  fs::create_directories(dir, ec);
  fs::path path;
  // Numbers already on disk are skipped, so a new run into the same folder adds to it rather than
  // overwriting: with 0001.txt present the first message becomes 0002.txt.
  do {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.txt", ++nextMessage_);
    path = dir / name;
  } while (fs::exists(path, ec));
  std::vector<std::string> lines{"Command: " + m.command, "Subject: " + m.subject, ""};
  lines.insert(lines.end(), m.text.begin(), m.text.end());
  return writeLines(path, lines) ? path.string() : "";
}

std::string ReceivedStore::saveFile(const std::string& name, const std::vector<std::string>& lines) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = fs::path(dir_) / "files";
  fs::create_directories(dir, ec);
  const fs::path path = dir / safeFileName(name);
  return writeLines(path, lines) ? path.string() : "";
}

Tnc::Tnc(const SimOptions& options, const Library& library, ReceivedStore& store, EventSink events)
    : BbsCarrier(store, std::move(events)),
      options_(options),
      store_(store),
      bbs_(options, library, *this),
      traffic_(options.seed),
      monitor_(options.monitorInitially) {
  for (const std::string& call : options.moreBbsCalls) {
    // Held by pointer so an entry keeps its address while the vector grows; active_, keeping_ and
    // activeOptions_ point into it later.
    others_.push_back(std::make_unique<OtherBbs>(options, call, library, *this));
    // The size already counts the entry just added: the first further BBS starts at 20000, the
    // second at 40000.
    others_.back()->options.bulletinBase = 20000 * static_cast<int>(others_.size());
  }
}

namespace {

// A further BBS serves the same files but carries no message of the first
// one's: only those it makes itself (--new-per-call), so no two BBSs offer
// the same message; unless --same-messages, where each carries them too (a
// bulletin that every BBS of the area holds).
Library withoutMessages(Library library) {
  library.messages.clear();
  return library;
}

}  // namespace

// Members are built in the order options, store, bbs, so the Bbs is handed this object's own copy
// of the options rather than base, and the call set in the body lands in that same copy.
Tnc::OtherBbs::OtherBbs(const SimOptions& base, const std::string& call, const Library& library, BbsHost& host)
    : options(base),
      store((std::filesystem::path(base.receivedDir) / upper(call)).string()),
      bbs(options, base.sameMessages ? library : withoutMessages(library), host) {
  options.bbsCall = call;
  options.moreBbsCalls.clear();
}

// Runs when the connect is asked for, before its answer is due, because answerConnect names the
// active BBS even in a refusal. Case is ignored, and the first BBS is the fallback for an unknown
// call.
void Tnc::reach(const std::string& call) {
  active_ = &bbs_;
  keeping_ = &store_;
  activeOptions_ = &options_;
  for (const auto& other : others_) {
    if (upper(other->options.bbsCall) == upper(call)) {
      active_ = &other->bbs;
      keeping_ = &other->store;
      activeOptions_ = &other->options;
    }
  }
}

const std::string& Tnc::activeCall() const { return activeOptions_->bbsCall; }

void Tnc::sendLine(std::string_view text) {
  out_.append(text);
  out_ += options_.lineFeedAfterCr ? "\r\n" : "\r";
}

bool Tnc::isNode(const std::string& call) const { return upper(call) == upper(options_.nodeCall); }

// Mode and peer are looked up again for each byte, because one chunk can change them midway: in
// ETX "D" CR the ETX leaves conversation and the rest is already a command.
void Tnc::receive(std::string_view bytes, int64_t nowMs) {
  for (char c : bytes) {
    if (peer_ == Peer::Bbs && converse_) active_->activity(nowMs);
    if (transparent_) {
      transparentByte(c, nowMs);
      continue;
    }
    // Tested before raw input, so outside transparent mode an ETX never reaches the BBS, not even
    // while it takes raw bytes. A half-typed line is discarded with it.
    if (c == '\x03') {
      // Back to command state; the link stays up.
      if (converse_) {
        converse_ = false;
        in_.clear();
        events_("command state");
      }
      continue;
    }
    if (converse_ && peer_ == Peer::Bbs && active_->rawInput()) {
      active_->bytes(std::string_view(&c, 1), nowMs);
      continue;
    }
    if (c == '\n') continue;  // from a station with the LF option
    if (c == '\r') {
      const std::string line = std::move(in_);
      in_.clear();
      if (!converse_) commandLine(line, nowMs);
      else if (peer_ == Peer::Bbs) active_->line(line, nowMs);
      else if (peer_ == Peer::Node) nodeLine(line, nowMs);
      continue;
    }
    // Bytes past the limit are dropped until the CR, which still delivers the first 4096.
    if (in_.size() < kMaxInputLine) in_ += c;
  }
}

// Worked case with a CMDTIME of 1000 ms: last data at 3900, then ETX at 5000, 5500 and 5900 are
// all held, and tick completes the escape at 6900. A fourth ETX at 6000 would instead release the
// three as data and follow them as data itself, its gap being only 100 ms.
void Tnc::transparentByte(char c, int64_t nowMs) {
  const int64_t gap = nowMs - lastByteMs_;
  lastByteMs_ = nowMs;
  if (heldEtx_ > 0) {
    if (c == '\x03' && heldEtx_ < 3 && nowMs - lastEtxMs_ < options_.cmdTimeMs) {
      ++heldEtx_;
      lastEtxMs_ = nowMs;
      return;
    }
    releaseEscape(nowMs);
  }
  if (c == '\x03' && gap >= options_.cmdTimeMs) {
    heldEtx_ = 1;
    lastEtxMs_ = nowMs;
    return;
  }
  dataByte(c, nowMs);
}

// The held ETXs were no escape: data, as any other byte.
void Tnc::releaseEscape(int64_t nowMs) {
  const int n = heldEtx_;
  heldEtx_ = 0;
  for (int i = 0; i < n; ++i) dataByte('\x03', nowMs);
}

void Tnc::dataByte(char c, int64_t nowMs) {
  if (link_ != Link::Up) return;
  if (peer_ == Peer::Bbs && active_->rawInput()) {
    active_->bytes(std::string_view(&c, 1), nowMs);
    return;
  }
  if (c == '\r') {
    const std::string line = std::move(in_);
    in_.clear();
    if (peer_ == Peer::Bbs) active_->line(line, nowMs);
    else if (peer_ == Peer::Node) nodeLine(line, nowMs);
    return;
  }
  if (in_.size() < kMaxInputLine) in_ += c;
}

void Tnc::commandLine(const std::string& text, int64_t nowMs) {
  std::string word, arg;
  splitWord(text, word, arg);
  if (word.empty()) return;  // the second CR of the set-up lines
  events_("command " + trim(text));
  const std::string value = upper(arg);
  if (word == "MON" || word == "MONITOR") {
    if (value.empty()) {
      sendLine(std::string("MONITOR ") + (monitor_ ? "ON" : "OFF"));
      return;
    }
    if (value != "ON" && value != "OFF") {
      sendLine("?bad parameter");
      return;
    }
    const bool was = monitor_;
    monitor_ = value == "ON";
    // The answer tells the former state, and answerMonOff can silence only the OFF form; the new
    // state takes effect either way.
    if (value == "ON" || options_.answerMonOff) sendLine(std::string("MONITOR was ") + (was ? "ON" : "OFF"));
    scheduleMonitor(nowMs);
  } else if (word == "C" || word == "CONNECT") {
    if (arg.empty()) {
      sendLine(link_ == Link::Up ? "Link state is: CONNECTED" : "Link state is: DISCONNECTED");
      return;
    }
    if (link_ != Link::None) {
      sendLine("Already connected");
      return;
    }
    std::string call, via;
    splitWord(arg, call, via);
    link_ = Link::Connecting;
    if (isNode(call)) {
      pending_ = Pending::ConnectNode;
      pendingAt_ = nowMs + options_.connectDelayMs;
    } else {
      reach(call);
      pending_ = Pending::ConnectBbs;
      // A time of -1 never falls due, so the link stays in Connecting until the station
      // disconnects. The node connect above ignores the chosen outcome and succeeds.
      pendingAt_ = options_.connect == ConnectOutcome::Silence ? -1 : nowMs + options_.connectDelayMs;
    }
    events_("connecting " + call);
  } else if (word == "D" || word == "DISC" || word == "DISCONNE" || word == "DISCONNECT") {
    if (link_ == Link::None) sendLine("Link state is: DISCONNECTED");
    else disconnected();
  } else if (word == "TRANS" || word == "T") {
    // Immediate: the link's state is not touched; the next byte is data.
    transparent_ = true;
    converse_ = true;
    lastByteMs_ = nowMs;
    heldEtx_ = 0;
    events_("transparent");
  } else if (word == "K" || word == "CONV" || word == "CONVERSE") {
    if (link_ == Link::Up) converse_ = true;
    else sendLine("Not while disconnected");
  } else if (word == "CONO" || word == "CR" || word == "MYCALL" || word == "ECHO" || word == "MCON" ||
             word == "MSTAMP" || word == "PACLEN" || word == "MAXFRAME" || word == "TXDELAY" ||
             word == "AUTOLF" || word == "XFLOW") {
    // Accepted; they change nothing here.
  } else {
    sendLine("?EH");
  }
}

void Tnc::nodeLine(const std::string& text, int64_t nowMs) {
  std::string word, arg;
  splitWord(text, word, arg);
  if (word.empty()) return;
  events_("node " + trim(text));
  const std::string prefix = options_.nodeAlias + ":" + upper(options_.nodeCall) + "} ";
  if ((word == "C" || word == "CONNECT") && !arg.empty()) {
    std::string call, rest;
    splitWord(arg, call, rest);
    reach(call);
    // The link to the node stays up meanwhile, so a Busy or Failure leaves the station talking to
    // the node.
    pending_ = Pending::NodeConnectBbs;
    pendingAt_ = options_.connect == ConnectOutcome::Silence ? -1 : nowMs + options_.connectDelayMs;
    events_("node connecting " + call);
  } else if (word == "B" || word == "BYE" || word == "Q" || word == "QUIT") {
    disconnected();
  } else {
    sendLine(prefix + "Comandi: Connect Bye Info Nodes");
  }
}

void Tnc::answerConnect(int64_t nowMs) {
  const Pending what = pending_;
  pending_ = Pending::None;
  pendingAt_ = -1;
  const std::string bbs = upper(activeCall());
  const std::string prefix = options_.nodeAlias + ":" + upper(options_.nodeCall) + "} ";
  if (what == Pending::ConnectNode) {
    link_ = Link::Up;
    peer_ = Peer::Node;
    converse_ = true;
    events_("connected to node");
    sendLine("*** CONNECTED to " + upper(options_.nodeCall));
    return;
  }
  const bool viaNode = what == Pending::NodeConnectBbs;
  switch (options_.connect) {
    case ConnectOutcome::Connected:
      link_ = Link::Up;
      peer_ = Peer::Bbs;
      converse_ = true;
      if (options_.conmodeTrans) {
        transparent_ = true;
        lastByteMs_ = nowMs;
        heldEtx_ = 0;
        events_("transparent");
      }
      events_("connected to bbs");
      if (!others_.empty()) events_("at bbs " + bbs + ": connected");
      sendLine(viaNode ? prefix + "Connected to " + bbs : "*** CONNECTED to " + bbs);
      // Called after the notice is queued, since the BBS's greeting must follow it.
      active_->connected(nowMs);
      return;
    case ConnectOutcome::Busy:
      events_("busy");
      if (viaNode) {
        sendLine(prefix + "Busy from " + bbs);
      } else {
        sendLine("*** Busy from " + bbs);
        disconnected();
      }
      return;
    case ConnectOutcome::Failure:
      events_("failure");
      if (viaNode) {
        sendLine(prefix + "Failure with " + bbs);
      } else {
        sendLine("*** Failure with " + bbs);
        disconnected();
      }
      return;
    case ConnectOutcome::RetryExceeded:
      events_("retry count exceeded");
      // Unlike Busy and Failure, this ends the link to the node as well when the connect went
      // through it.
      sendLine("*** retry count exceeded");
      disconnected();
      return;
    case ConnectOutcome::Silence:
      return;
  }
}

void Tnc::disconnected() {
  events_("disconnected");
  // Output still queued is kept, so the station reads what came before the notice and then the
  // notice.
  sendLine("*** DISCONNECTED");
  link_ = Link::None;
  peer_ = Peer::None;
  pending_ = Pending::None;
  pendingAt_ = -1;
  converse_ = false;
  transparent_ = false;
  heldEtx_ = 0;
  in_.clear();
}

void Tnc::bbsCloses() {
  events_("bbs closes the link");
  if (!others_.empty()) events_("at bbs " + upper(activeCall()) + ": bye");
  disconnected();
}

void Tnc::setStationPresent(bool present, int64_t nowMs) {
  present_ = present;
  if (!present) nextFrameAt_ = -1;
  scheduleMonitor(nowMs);
}

void Tnc::scheduleMonitor(int64_t nowMs) {
  if (!monitor_ || !present_ || link_ != Link::None || options_.monitorRate <= 0) {
    nextFrameAt_ = -1;
    return;
  }
  // A frame already scheduled keeps its time, so repeating MON ON does not push it back.
  if (nextFrameAt_ < 0) nextFrameAt_ = nowMs + traffic_.nextGapMs(options_.monitorRate);
}

void Tnc::tick(int64_t nowMs) {
  // Silence has lasted CMDTIME since the last ETX: three held make the escape, one or two were
  // data after all.
  if (heldEtx_ > 0 && nowMs - lastEtxMs_ >= options_.cmdTimeMs) {
    if (heldEtx_ == 3) {
      // The escape whole: the command prompt, the link still up.
      heldEtx_ = 0;
      transparent_ = false;
      converse_ = false;
      in_.clear();
      events_("transparent escape: command state");
      out_ += "cmd:";
    } else {
      releaseEscape(nowMs);
    }
  }
  if (pending_ != Pending::None && pendingAt_ >= 0 && nowMs >= pendingAt_) answerConnect(nowMs);
  if (nextFrameAt_ >= 0 && nowMs >= nextFrameAt_) {
    nextFrameAt_ = -1;
    // The conditions are tested again because a connect may have begun since the frame was
    // scheduled.
    if (monitor_ && present_ && link_ == Link::None && out_.size() < kMonitorBacklog)
      for (const auto& l : traffic_.nextFrame()) sendLine(l);
    scheduleMonitor(nowMs);
  }
  if (peer_ == Peer::Bbs) active_->tick(nowMs);
}

// Takes the earliest of the times tick acts on, with -1 counting as no time: 5000, -1 and 3200
// give 3200.
int64_t Tnc::nextDeadline() const {
  int64_t best = -1;
  auto consider = [&](int64_t t) {
    if (t >= 0 && (best < 0 || t < best)) best = t;
  };
  if (pending_ != Pending::None) consider(pendingAt_);
  if (heldEtx_ > 0) consider(lastEtxMs_ + options_.cmdTimeMs);
  consider(nextFrameAt_);
  if (peer_ == Peer::Bbs) consider(active_->deadline());
  return best;
}

std::string Tnc::takeOutput(size_t max, int64_t nowMs) {
  std::string part = out_.substr(0, max);
  out_.erase(0, part.size());
  // Our own output counts as activity for the upload gap too.
  if (!part.empty() && peer_ == Peer::Bbs) active_->activity(nowMs);
  return part;
}

}  // namespace tncsim
