/*
 * Plays a KISS TNC together with the radio channel, the node and the BBS behind it. Bytes from the
 * station become AX.25 frames that wait in up_ for their air time; tick() then passes them to
 * hear(), which finds or opens the link session. serve() moves that link's events and data to the
 * node or the BBS, and its frames into down_, from where tick() encodes them for takeOutput(). At
 * most one session, bbsSession_, has the BBS at a time. The caller supplies the time and should
 * call tick() by nextDeadline().
 */
#include "tools/tncsim/kiss_server.h"

#include <algorithm>

#include "tools/tncsim/text.h"

namespace tncsim {

namespace {

// What exceeds this in one line is dropped; the CR still ends the line.
constexpr size_t kMaxLine = 4096;
// With this many bytes unread by the station no further monitor traffic is made, so a slow reader
// does not let out_ grow with it.
constexpr size_t kMonitorBacklog = 4096;

// Air time of a frame of n bytes: flags and FCS included, bit stuffing not.
int64_t airMs(size_t n, int baud) {
  if (baud <= 0) return 0;
  // The 1 makes up for the division rounding down. 20 bytes at 1200 baud: 24 * 8 * 1000 / 1200 =
  // 160, so 161 ms.
  return static_cast<int64_t>((n + 4) * 8 * 1000 / static_cast<size_t>(baud)) + 1;
}

// A call that does not parse is not refused: its first six characters, in capitals, serve as the
// call.
AxAddress addressOrCall(const std::string& text) {
  AxAddress a;
  if (!parseAxAddress(text, a)) a.call = upper(text.substr(0, 6));
  return a;
}

}  // namespace

// Reads a monitor header such as "IW2ABC>IW2XYZ: <RR3>" back into a frame. out is written only on
// success, so a false leaves it as it was.
bool monitorAxFrame(const std::vector<std::string>& lines, AxFrame& out) {
  if (lines.empty()) return false;
  const std::string& h = lines[0];
  const size_t gt = h.find('>');
  const size_t colon = h.find(": <");
  if (gt == std::string::npos || colon == std::string::npos || gt > colon || h.back() != '>') return false;
  AxFrame f;
  if (!parseAxAddress(h.substr(0, gt), f.src)) return false;
  std::string path = h.substr(gt + 1, colon - gt - 1);
  size_t at = 0;
  bool first = true;
  for (;;) {
    const size_t comma = path.find(',', at);
    std::string part = path.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    bool repeated = false;
    if (!part.empty() && part.back() == '*') {
      repeated = true;
      part.pop_back();
    }
    AxAddress a;
    if (!parseAxAddress(part, a)) return false;
    // The first call of the path is the destination, the others are repeaters. A star counts for
    // repeaters alone.
    if (first) {
      f.dest = a;
      first = false;
    } else {
      a.flag = repeated;
      f.digis.push_back(a);
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  // A starred repeater means those before it have repeated the frame too.
  for (size_t i = f.digis.size(); i-- > 0;)
    if (f.digis[i].flag)
      for (size_t j = 0; j < i; ++j) f.digis[j].flag = true;

  // Skips the three characters ": <" and leaves off the closing ">".
  const std::string type = h.substr(colon + 3, h.size() - colon - 4);
  if (type.empty()) return false;
  // Small letters stand for a set poll/final bit: "rr3" is a command with the bit set and N(R) 3,
  // "RR3" a response without it.
  const bool lower = type[0] >= 'a' && type[0] <= 'z';
  const std::string t = upper(type);
  // A sequence number runs from 0 to 7; a missing or other character counts as 0.
  auto digit = [&](size_t i) -> uint8_t { return i < t.size() && t[i] >= '0' && t[i] <= '7' ? static_cast<uint8_t>(t[i] - '0') : 0; };
  f.pf = lower;
  if (t.rfind("UI", 0) == 0) {
    f.type = AxType::UI;
    f.command = true;
  } else if (t.rfind("RNR", 0) == 0 || t.rfind("REJ", 0) == 0) {
    f.type = t[1] == 'N' ? AxType::RNR : AxType::REJ;
    f.nr = digit(3);
    f.command = lower;  // a poll
  } else if (t.rfind("RR", 0) == 0) {
    f.type = AxType::RR;
    f.nr = digit(2);
    f.command = lower;
  } else if (t[0] == 'I') {
    f.type = AxType::I;
    // "I23" means N(S) 2 and N(R) 3.
    f.ns = digit(1);
    f.nr = digit(2);
    f.command = true;
  } else if (t == "UA" || t == "DM") {
    f.type = t == "UA" ? AxType::UA : AxType::DM;
    f.command = false;
  } else if (t == "C" || t == "D") {
    f.type = t == "C" ? AxType::SABM : AxType::DISC;
    f.command = true;
    // Set for connect and disconnect whatever the case of the letter.
    f.pf = true;
  } else {
    return false;
  }
  // Only the first line of text is used, with the CR that the monitor output does not show.
  if ((f.type == AxType::I || f.type == AxType::UI) && lines.size() > 1) f.info = lines[1] + "\r";
  out = std::move(f);
  return true;
}

// Frame loss has its own generator with another seed, so its draws do not shift the sequence of
// the monitor traffic.
KissServer::KissServer(const SimOptions& options, Library library, ReceivedStore& store, EventSink events)
    : BbsCarrier(store, std::move(events)),
      options_(options),
      bbs_(options, std::move(library), *this),
      traffic_(options.seed),
      lossRng_(options.seed ^ 0x5A17u),
      bbsAddress_(addressOrCall(options.bbsCall)),
      nodeAddress_(addressOrCall(options.nodeCall)) {}

LinkConfig KissServer::linkConfig() const {
  LinkConfig c;
  c.t1Ms = options_.t1Ms;
  c.t2Ms = options_.t2Ms;
  c.t3Ms = options_.t3Ms;
  c.n2 = options_.n2;
  c.k = options_.window;
  c.n1 = static_cast<size_t>(options_.paclen);
  return c;
}

// Puts a frame on one direction of the air. Frames follow one another: at time 1000 with the
// channel busy until 1200, a frame of 161 ms arrives at 1361. The arrival times in a queue
// therefore never go down, and tick() and nextDeadline() need to look at the front alone.
void KissServer::toChannel(Channel& c, AxFrame f, int64_t nowMs, const char* direction) {
  if (options_.frameLoss > 0) {
    // Dividing by 2 to the 32nd brings a 32-bit draw into the range from 0 up to but not including
    // 1. A lost frame takes no air time.
    const double r = static_cast<double>(lossRng_()) / 4294967296.0;
    if (r < options_.frameLoss) {
      events_(std::string("lost ") + direction + " " + axFrameText(f));
      return;
    }
  }
  const int64_t start = std::max(nowMs, c.busyUntil);
  c.busyUntil = start + (options_.baud > 0 ? airMs(encodeAxFrame(f).size(), options_.baud) : 0);
  c.frames.push_back({c.busyUntil, std::move(f)});
}

void KissServer::receive(std::string_view bytes, int64_t nowMs) {
  nowMs_ = nowMs;
  for (KissFrame& k : decoder_.feed(bytes)) {
    // Command 0 carries data; the others are settings, which are reported and have no effect here.
    if (k.command != 0) {
      events_("kiss command " + std::to_string(k.command) + " port " + std::to_string(k.port) +
              (k.data.empty() ? "" : " value " + std::to_string(static_cast<uint8_t>(k.data[0]))));
      continue;
    }
    // Frames to the station go out on the port it used last.
    kissPort_ = k.port;
    AxFrame f;
    if (!decodeAxFrame(k.data, f)) {
      events_("bad frame of " + std::to_string(k.data.size()) + " bytes");
      continue;
    }
    toChannel(up_, std::move(f), nowMs, "up");
  }
  // Without a baud rate a frame is due at once, and this call lets it be heard and answered
  // without waiting for the next tick.
  tick(nowMs);
}

// Keeps invented monitor traffic away from calls in real use: a made-up frame between them would
// look to the station like part of its own link.
bool KissServer::involvesUs(const AxFrame& f) const {
  for (const AxAddress* a : {&f.src, &f.dest}) {
    if (*a == bbsAddress_ || *a == nodeAddress_) return true;
    if (stationCalls_.count(axAddressText(*a))) return true;
  }
  return false;
}

// Both ends must match, so one station can have a link to the node and another to the BBS. The
// pointer holds until tick() removes the session.
KissServer::Session* KissServer::sessionFor(const AxAddress& local, const AxAddress& remote) {
  for (auto& s : sessions_)
    if (s->link.local() == local && s->link.remote() == remote) return s.get();
  return nullptr;
}

void KissServer::hear(AxFrame f, int64_t nowMs) {
  events_("rx " + axFrameText(f));
  // Noted before the destination is looked at, so a station that calls somebody else is also kept
  // out of the monitor traffic.
  stationCalls_.insert(axAddressText(f.src));
  const bool toBbs = f.dest == bbsAddress_;
  const bool toNode = f.dest == nodeAddress_;
  if (!toBbs && !toNode) return;
  if (toBbs && bbsTncGone_) return;  // nobody there any more
  // The node repeats frames sent through it; through anyone else they are
  // not heard.
  for (auto& d : f.digis) {
    if (d.flag) continue;
    if (!(d == nodeAddress_)) return;
    d.flag = true;
  }
  Session* s = sessionFor(f.dest, f.src);
  if (!s) {
    // Only the direct way is silent; a frame to the node still opens a session.
    if (toBbs && (options_.connect == ConnectOutcome::RetryExceeded || options_.connect == ConnectOutcome::Silence))
      return;  // nobody answers
    // Answers go back through the repeaters in reverse order.
    std::vector<AxAddress> via(f.digis.rbegin(), f.digis.rend());
    sessions_.push_back(std::make_unique<Session>(f.dest, f.src, std::move(via), linkConfig()));
    s = sessions_.back().get();
    s->isNode = toNode;
    // Tells the link how many milliseconds pass until the frames queued in down_ and its own
    // unsent ones are off the air. The callback gets no time, hence nowMs_.
    s->link.setAirAhead([this](const std::vector<AxFrame>& notYetSent) {
      int64_t end = std::max(down_.busyUntil, nowMs_);
      if (options_.baud > 0)
        for (const AxFrame& mine : notYetSent) end += airMs(encodeAxFrame(mine).size(), options_.baud);
      return end - nowMs_;
    });
  }
  // Settled again for each frame and before the link sees it, since another session may have taken
  // or left the BBS meanwhile.
  if (!s->isNode) {
    const bool otherSession = bbsSession_ != nullptr && bbsSession_ != s;
    s->link.setAccepting(options_.connect == ConnectOutcome::Connected && !otherSession);
  }
  s->link.receive(f, nowMs);
  serve(*s, nowMs);
}

void KissServer::serve(Session& s, int64_t nowMs) {
  // Events come before data: a Connected sets bbsSession_, which decides where the bytes below go.
  for (LinkEvent e : s.link.takeEvents()) {
    if (e == LinkEvent::Connected) {
      // A link that connects anew starts afresh: a user who had reached the BBS through the node
      // is back at the node, with no half line and no pending connect.
      if (bbsSession_ == &s) bbsSession_ = nullptr;
      s.line.clear();
      s.nodeConnectAt = -1;
      if (s.isNode) {
        events_("connected to node " + axAddressText(s.link.remote()));
      } else {
        events_("connected to bbs " + axAddressText(s.link.remote()));
        bbsSession_ = &s;
        bbs_.connected(nowMs);
      }
    } else {
      events_(std::string(e == LinkEvent::RetriesExceeded ? "link lost: retries exceeded " : "disconnected ") +
              axAddressText(s.link.remote()));
      if (bbsSession_ == &s) bbsSession_ = nullptr;
      s.nodeConnectAt = -1;
    }
  }
  const std::string data = s.link.takeData();
  for (char c : data) {
    if (bbsSession_ == &s) bbs_.activity(nowMs);
    // Asked for each byte, because a line just handled may have switched the BBS to raw input
    // within the same data.
    if (bbsSession_ == &s && bbs_.rawInput()) {
      bbs_.bytes(std::string_view(&c, 1), nowMs);
      continue;
    }
    if (c == '\n') continue;
    if (c != '\r') {
      if (s.line.size() < kMaxLine) s.line += c;
      continue;
    }
    const std::string line = std::move(s.line);
    s.line.clear();
    lineFrom(s, line, nowMs);
  }
  if (bbsTncGone_ && !s.isNode) {
    // Taken and dropped, so they do not pile up in the link. Node sessions go on sending.
    s.link.takeFrames();  // a TNC that is gone sends nothing
    return;
  }
  for (AxFrame& f : s.link.takeFrames()) {
    for (auto& d : f.digis) d.flag = true;  // repeated by the node on the way out
    toChannel(down_, std::move(f), nowMs, "down");
  }
}

void KissServer::lineFrom(Session& s, const std::string& text, int64_t nowMs) {
  // The BBS is tried first: once the node has connected a user through, that session is still a
  // node session but its lines belong to the BBS.
  if (bbsSession_ == &s) bbs_.line(text, nowMs);
  else if (s.isNode && s.link.connected()) nodeLine(s, text, nowMs);
}

void KissServer::nodeLine(Session& s, const std::string& text, int64_t nowMs) {
  const std::string t = trim(text);
  if (t.empty()) return;
  events_("node " + t);
  const std::string word = upper(t.substr(0, t.find(' ')));
  const std::string prefix = options_.nodeAlias + ":" + upper(options_.nodeCall) + "} ";
  // A connect without a call gets the list of commands. The call itself is not compared: the
  // answer will speak of the configured BBS whatever was asked for.
  if ((word == "C" || word == "CONNECT") && t.find(' ') != std::string::npos) {
    events_("node connecting " + trim(t.substr(t.find(' '))));
    if (options_.connect == ConnectOutcome::Silence) return;
    // Only the time is set; tick() calls nodeAnswer() when the delay is over.
    s.nodeConnectAt = nowMs + options_.connectDelayMs;
  } else if (word == "B" || word == "BYE" || word == "Q" || word == "QUIT") {
    s.link.disconnect(nowMs);
  } else {
    s.link.send(prefix + "Comandi: Connect Bye Info Nodes" + (options_.lineFeedAfterCr ? "\r\n" : "\r"));
  }
}

void KissServer::nodeAnswer(Session& s, int64_t nowMs) {
  // Cleared first, or each further tick would answer again.
  s.nodeConnectAt = -1;
  const std::string bbs = upper(options_.bbsCall);
  const std::string prefix = options_.nodeAlias + ":" + upper(options_.nodeCall) + "} ";
  const std::string eol = options_.lineFeedAfterCr ? "\r\n" : "\r";
  switch (options_.connect) {
    case ConnectOutcome::Busy: s.link.send(prefix + "Busy from " + bbs + eol); return;
    case ConnectOutcome::Failure:
    // Through the node a BBS that does not answer is reported in words, where a direct call would
    // get silence.
    case ConnectOutcome::RetryExceeded: s.link.send(prefix + "Failure with " + bbs + eol); return;
    default: break;
  }
  if (bbsSession_ != nullptr && bbsSession_ != &s) {
    s.link.send(prefix + "Busy from " + bbs + eol);
    return;
  }
  events_("connected to bbs via the node");
  // Sent before the BBS learns of the connection, so its greeting comes after this line.
  s.link.send(prefix + "Connected to " + bbs + eol);
  bbsSession_ = &s;
  bbs_.connected(nowMs);
}

// Works in the order of the data: frames heard, node answers, the BBS, then the links, whose new
// frames go into down_ before it is read out. With no baud rate an answer thus leaves in the same
// call.
void KissServer::tick(int64_t nowMs) {
  nowMs_ = nowMs;
  while (!up_.frames.empty() && up_.frames.front().at <= nowMs) {
    AxFrame f = std::move(up_.frames.front().frame);
    up_.frames.pop_front();
    hear(std::move(f), nowMs);
  }
  for (auto& s : sessions_)
    if (s->nodeConnectAt >= 0 && nowMs >= s->nodeConnectAt) nodeAnswer(*s, nowMs);
  if (bbsSession_) bbs_.tick(nowMs);
  // The BBS's TNC goes only when its link has nothing left to deliver, so the last text still
  // reaches the station.
  if (bbsTncGoing_ && !bbsTncGone_ && (!bbsSession_ || bbsSession_->link.pendingBytes() == 0)) {
    bbsTncGone_ = true;
    events_("bbs tnc gone");
  }
  for (auto& s : sessions_) {
    s->link.tick(nowMs);
    serve(*s, nowMs);
  }
  // A session that is down and holds nothing is forgotten.
  std::erase_if(sessions_, [this](const std::unique_ptr<Session>& s) {
    // The session with the BBS is spared even when its link is down, since bbsSession_ would point
    // to freed memory.
    return s.get() != bbsSession_ && s->link.state() == LinkState::Disconnected;
  });

  if (nextFrameAt_ >= 0 && nowMs >= nextFrameAt_) {
    // Must be negative before scheduleMonitor(), which leaves a time already set alone.
    nextFrameAt_ = -1;
    AxFrame f;
    if (present_ && out_.size() < kMonitorBacklog && monitorAxFrame(traffic_.nextFrame(), f) && !involvesUs(f))
      toChannel(down_, std::move(f), nowMs, "down");
    scheduleMonitor(nowMs);
  }
  while (!down_.frames.empty() && down_.frames.front().at <= nowMs) {
    const AxFrame f = std::move(down_.frames.front().frame);
    down_.frames.pop_front();
    // The frame is already out of the queue, so what arrives while the station is away is lost, as
    // on the air.
    if (!present_) continue;  // nobody listens
    events_("tx " + axFrameText(f));
    out_ += encodeKiss(kissPort_, 0, encodeAxFrame(f));
  }
}

// Gives -1 when nothing is waiting. Negative times mean "not set" and are passed over: of -1, 500
// and 320 the answer is 320.
int64_t KissServer::nextDeadline() const {
  int64_t best = -1;
  auto consider = [&](int64_t t) {
    if (t >= 0 && (best < 0 || t < best)) best = t;
  };
  if (!up_.frames.empty()) consider(up_.frames.front().at);
  if (!down_.frames.empty()) consider(down_.frames.front().at);
  for (const auto& s : sessions_) {
    consider(s->link.nextDeadline());
    consider(s->nodeConnectAt);
  }
  if (bbsSession_) consider(bbs_.deadline());
  consider(nextFrameAt_);
  return best;
}

std::string KissServer::takeOutput(size_t max, int64_t nowMs) {
  std::string part = out_.substr(0, max);
  out_.erase(0, part.size());
  // Output the station reads counts as activity for the BBS; an empty read does not.
  if (!part.empty() && bbsSession_) bbs_.activity(nowMs);
  return part;
}

void KissServer::setStationPresent(bool present, int64_t nowMs) {
  present_ = present;
  if (!present) {
    // The TNC's host is gone: what it had not read is lost; the links on
    // the air run on and time out by themselves.
    out_.clear();
    // A KISS frame begun before the break must not be joined to the first bytes of the next
    // connection.
    decoder_.reset();
    nextFrameAt_ = -1;
  }
  scheduleMonitor(nowMs);
}

void KissServer::scheduleMonitor(int64_t nowMs) {
  if (!present_ || options_.monitorRate <= 0) {
    nextFrameAt_ = -1;
    return;
  }
  // A gap is drawn only when none is running, so repeated calls do not push the next frame further
  // away.
  if (nextFrameAt_ < 0) nextFrameAt_ = nowMs + traffic_.nextGapMs(options_.monitorRate);
}

// Text for which no session holds the BBS is dropped here and in bbsText(), which differs in
// adding no line end.
void KissServer::bbsLine(std::string_view text) {
  if (!bbsSession_) return;
  bbsSession_->link.send(std::string(text) + (options_.lineFeedAfterCr ? "\r\n" : "\r"));
}

void KissServer::bbsText(std::string_view text) {
  if (bbsSession_) bbsSession_->link.send(text);
}

void KissServer::bbsCloses() {
  if (!bbsSession_) return;
  events_("bbs closes the link");
  // bbsSession_ stays set until serve() sees the link's event. For a user who came through the
  // node this ends the link to the node too.
  bbsSession_->link.disconnect(nowMs_);
}

// Output can wait in three places on its way: in the link, on the air in down_, and unread in
// out_.
bool KissServer::outputPending() const {
  return (bbsSession_ && bbsSession_->link.pendingBytes() > 0) || !down_.frames.empty() || !out_.empty() ||
         backlog_;
}

}  // namespace tncsim
