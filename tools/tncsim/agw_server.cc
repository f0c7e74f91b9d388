/*
 * Plays direwolf's AGW port for one station client, with a simulated BBS and node behind it. Bytes
 * from the station enter through receive(), are cut into frames and acted on by frame(); replies
 * collect in out_ until takeOutput() drains them. A connect request is only noted, and tick()
 * answers it once its delay has passed. While the link is up, data goes to the node or the BBS, as
 * peer_ says, and the BBS answers through the bbs... methods. Deadlines are in the caller's
 * milliseconds, -1 meaning none, so the caller must call tick() by the time nextDeadline() gives.
 */
#include "tools/tncsim/agw_server.h"

#include <algorithm>

#include "tools/tncsim/text.h"

namespace tncsim {
namespace {

constexpr size_t kHeader = 36;
// direwolf drops a client that sends a frame longer than this.
constexpr uint32_t kMaxClientData = 2122;
// Air time of one frame the station hands over.
constexpr int64_t kFrameAirMs = 150;
// Once this much output waits unread, tick() drops monitor frames rather than let out_ grow for a
// station that does not read.
constexpr size_t kMonitorBacklog = 4096;

// Fills a field of exactly ten bytes. The call is cut to nine characters so that at least one NUL
// ends it: N0CALL gives six letters and four NULs.
void putCall(std::string& out, const std::string& call) {
  const std::string c = call.substr(0, 9);
  out += c;
  out.append(10 - c.size(), '\0');
}

// Lowest byte first, whatever the host's own order: 300 becomes 2C 01 00 00.
void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The cast to uint8_t stops a byte above 7F from being sign-extended over the higher bytes. The
// caller makes sure that four bytes exist at this place.
uint32_t u32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

// Reads up to the first NUL, or all ten bytes when the client sent none.
std::string callAt(const std::string& s, size_t at) {
  const std::string f = s.substr(at, 10);
  return f.substr(0, f.find('\0'));
}

// The NUL is added as a counted string, since appending the literal "\0" would add nothing.
std::string withNul(const std::string& text) { return text + std::string(1, '\0'); }

}  // namespace

// Port at byte 0, kind at 4, pid at 6, the calls at 8 and 18, the data length at 28 and the data
// from 36. receive() reads the same offsets, so the two must change together.
std::string encodeAgw(const AgwPacket& p) {
  std::string out;
  out.push_back(static_cast<char>(p.port));
  out.append(3, '\0');
  out.push_back(p.kind);
  out.push_back('\0');
  out.push_back(static_cast<char>(p.pid));
  out.push_back('\0');
  putCall(out, p.from);
  putCall(out, p.to);
  putU32(out, static_cast<uint32_t>(p.data.size()));
  putU32(out, 0);
  return out + p.data;
}

// Turns a monitor header and its text into direwolf's form. "N0CALL>TEST: <I35>" with the text
// "ciao" becomes kind 'I' with "I S3 R5 pid=0xF0 Len=4 P=0". A header that does not fit gives a
// default packet, and tick() sends nothing whose kind is 0.
AgwPacket direwolfMonitorFrame(const std::string& header, const std::string& info, const std::string& clock) {
  AgwPacket p;
  const size_t gt = header.find('>');
  const size_t colon = header.find(": <");
  // The search starts at ": <", because the first '>' in the header is the one between the two
  // calls.
  const size_t close = header.find('>', colon == std::string::npos ? header.size() : colon);
  if (gt == std::string::npos || colon == std::string::npos || close == std::string::npos || gt > colon) return p;
  p.from = header.substr(0, gt);
  std::string dest = header.substr(gt + 1, colon - gt - 1);
  std::string via;
  if (const size_t comma = dest.find(','); comma != std::string::npos) {
    via = dest.substr(comma + 1);
    dest.erase(comma);
  }
  p.to = dest;
  const std::string type = header.substr(colon + 3, close - colon - 3);
  // A lower-case first letter marks the poll bit: "rr3" gives "RR R3 P=1", "RR3" gives P=0.
  const bool poll = !type.empty() && type[0] >= 'a' && type[0] <= 'z';
  const std::string t = upper(type);
  const std::string pf = poll ? "1" : "0";
  const std::string len = std::to_string(info.size());
  std::string desc;
  // A sequence number absent from the header is shown as 0.
  auto digitAt = [&](size_t i) { return i < t.size() ? std::string(1, t[i]) : std::string("0"); };
  if (t.rfind("UI", 0) == 0) {
    p.kind = 'U';
    desc = "UI pid=F0 Len=" + len + " PF=" + pf;
  } else if (t.rfind("RR", 0) == 0 || t.rfind("RNR", 0) == 0 || t.rfind("REJ", 0) == 0) {
    p.kind = 'S';
    const size_t nameLen = t.rfind("RR", 0) == 0 ? 2 : 3;
    desc = t.substr(0, nameLen) + " R" + digitAt(nameLen) + " P=" + pf;
  } else if (t.rfind('I', 0) == 0) {
    p.kind = 'I';
    desc = "I S" + digitAt(1) + " R" + digitAt(2) + " pid=0xF0 Len=" + len + " P=" + pf;
  } else if (t == "UA" || t == "DM") {
    p.kind = 'S';
    desc = t + " F=1";
  } else if (t == "C") {
    p.kind = 'S';
    desc = "SABM P=1";
  } else if (t == "D") {
    p.kind = 'S';
    desc = "DISC P=1";
  } else {
    return AgwPacket{};
  }
  p.data = " 1:Fm " + p.from + " To " + dest + (via.empty() ? "" : " Via " + via) + " <" + desc + " >[" + clock + "]\r";
  if (!info.empty()) p.data += info + "\r";
  p.data.push_back('\0');
  return p;
}

AgwServer::AgwServer(const SimOptions& options, Library library, ReceivedStore& store, EventSink events)
    : BbsCarrier(store, std::move(events)), options_(options), bbs_(options, std::move(library), *this),
      traffic_(options.seed) {}

// Only queues the frame; the station gets it when takeOutput() is called.
void AgwServer::send(char kind, const std::string& from, const std::string& to, const std::string& data, uint8_t pid) {
  AgwPacket p;
  p.kind = kind;
  p.from = from;
  p.to = to;
  p.data = data;
  p.pid = pid;
  out_ += encodeAgw(p);
}

// Frames may come in pieces or several at once: whole ones are handled in order and the rest stays
// in in_. With a length of 5, nothing happens until 41 bytes are there. The time is kept in nowMs_
// for bbsTncGoes(), which is given none.
void AgwServer::receive(std::string_view bytes, int64_t nowMs) {
  nowMs_ = nowMs;
  if (options_.agwIgnore || dead_) return;  // all client places taken: never served
  in_.append(bytes);
  while (in_.size() >= kHeader) {
    const uint32_t len = u32At(in_, 28);
    // Tested before waiting for the data, so an oversized length is not buffered. After this the
    // client is ignored until setStationPresent(false) clears dead_.
    if (len > kMaxClientData) {
      events_("agw frame of " + std::to_string(len) + " bytes: client dropped");
      dead_ = true;
      in_.clear();
      return;
    }
    if (in_.size() < kHeader + len) break;
    AgwPacket p;
    p.port = static_cast<uint8_t>(in_[0]);
    p.kind = in_[4];
    p.pid = static_cast<uint8_t>(in_[6]);
    p.from = callAt(in_, 8);
    p.to = callAt(in_, 18);
    p.data = in_.substr(kHeader, len);
    in_.erase(0, kHeader + len);
    frame(p, nowMs);
  }
}

void AgwServer::frame(const AgwPacket& p, int64_t nowMs) {
  switch (p.kind) {
    case 'X':
      myCall_ = p.from;
      registered_ = true;
      events_("agw registered " + p.from);
      send('X', p.from, "", std::string(1, '\x01'));
      return;
    case 'm':
      // Each 'm' flips the monitor, so a second one turns it off. The old time is cleared so that
      // a fresh gap is drawn.
      monitor_ = !monitor_;
      events_(std::string("agw monitor ") + (monitor_ ? "on" : "off"));
      nextFrameAt_ = -1;
      scheduleMonitor(nowMs);
      return;
    case 'C':
    case 'v': {
      // A connect during a link, or while another is being tried, gets no answer.
      if (link_ != Link::None) return;
      peerCall_ = upper(p.to);
      events_("connecting " + peerCall_);
      link_ = Link::Connecting;
      nextFrameAt_ = -1;
      const bool known = peerCall_ == upper(options_.bbsCall) || peerCall_ == upper(options_.nodeCall);
      if (!known || options_.connect == ConnectOutcome::RetryExceeded || bbsTncGone_) {
        pending_ = Pending::RetryOut;
        // A call that nobody answers takes four times the usual delay: with 2000 ms, the retry-out
        // comes after 8000.
        pendingAt_ = nowMs + 4 * options_.connectDelayMs;
      } else if (options_.connect == ConnectOutcome::Silence && peerCall_ != upper(options_.nodeCall)) {
        // No deadline is set, so the link stays Connecting until the station sends 'd' or goes
        // away. The node still answers here; its silence comes later, in nodeLine().
        pending_ = Pending::None;
      } else {
        pending_ = Pending::Answer;
        pendingAt_ = nowMs + options_.connectDelayMs;
      }
      return;
    }
    case 'D':
      if (link_ != Link::Up || upper(p.to) != peerCall_) return;
      if (bbsTncGone_) {
        // An I frame nobody acknowledges: T1, then the polls.
        const int64_t giveUp = nowMs + static_cast<int64_t>(options_.n2 + 1) * options_.t1Ms;
        // With n2 = 10 and t1Ms = 3000 the link fails 33 seconds after the first unanswered frame.
        // An earlier deadline is kept, so further frames do not put it off. The data itself is
        // lost.
        if (retryOutAt_ < 0 || giveUp < retryOutAt_) retryOutAt_ = giveUp;
        return;
      }
      // Entered before data(), which may end the link: linkDown() then clears this entry too,
      // where a later push would leave it for the next link.
      air_.push_back(onAir(nowMs));
      data(p.data, nowMs);
      return;
    case 'd':
      // Also accepted while Connecting, which cancels the pending answer.
      if (link_ == Link::None) return;
      events_("disconnect asked");
      linkDown("*** DISCONNECTED From Station " + peerCall_ + "\r");
      return;
    case 'Y': {
      // Counts frames still to be sent on the air. Three frames handed over at 0 end at 150, 300
      // and 450 ms, so a query at 200 reports 2.
      const int64_t n = std::count_if(air_.begin(), air_.end(), [&](int64_t t) { return t > nowMs; });
      std::string count;
      putU32(count, static_cast<uint32_t>(n));
      send('Y', p.from, p.to, count);
      return;
    }
    case 'y':
      send('y', "", "", std::string(4, '\0'));
      return;
    case 'R':
      // The length is given because the string holds NULs and would otherwise stop after its first
      // byte.
      send('R', "", "", std::string("\x01\0\0\0\x06\0\0\0", 8));
      return;
    case 'G':
      send('G', "", "", withNul("1;Port1 tncsim AGW;"));
      return;
    default:
      return;
  }
}

// Frames share one channel, so each starts when the one before ends: at 1000 ms, with the last
// ending at 1100, the new one ends at 1250.
int64_t AgwServer::onAir(int64_t nowMs) {
  const int64_t last = air_.empty() ? nowMs : std::max(nowMs, air_.back());
  return last + kFrameAirMs;
}

// Works byte by byte because the BBS can switch between lines and raw input in the middle of a
// frame. The link is tested after each hand-over, since the peer may have closed it, and the rest
// of the frame is then dropped. A line may span several frames, as line_ keeps its start.
void AgwServer::data(const std::string& bytes, int64_t nowMs) {
  for (char c : bytes) {
    if (peer_ == Peer::Bbs) bbs_.activity(nowMs);
    if (peer_ == Peer::Bbs && bbs_.rawInput()) {
      bbs_.bytes(std::string_view(&c, 1), nowMs);
      if (link_ != Link::Up) return;
      continue;
    }
    if (c == '\n') continue;
    if (c != '\r') {
      // Characters beyond 4096 are dropped, but the line still ends at its CR.
      if (line_.size() < 4096) line_ += c;
      continue;
    }
    const std::string line = std::move(line_);
    // A moved-from string has no defined content, so it is emptied before the next line collects
    // in it.
    line_.clear();
    if (peer_ == Peer::Bbs) bbs_.line(line, nowMs);
    else if (peer_ == Peer::Node) nodeLine(line, nowMs);
    if (link_ != Link::Up) return;
  }
}

// The call after C is only logged: the connect leads to the BBS whatever was typed. A bare C gets
// the command list. Until the answer is due the peer is still the node, and another C restarts the
// delay.
void AgwServer::nodeLine(const std::string& text, int64_t nowMs) {
  const std::string t = trim(text);
  if (t.empty()) return;
  events_("node " + t);
  const std::string word = upper(t.substr(0, t.find(' ')));
  if ((word == "C" || word == "CONNECT") && t.find(' ') != std::string::npos) {
    events_("node connecting " + trim(t.substr(t.find(' '))));
    if (options_.connect == ConnectOutcome::Silence) return;
    pending_ = Pending::NodeConnect;
    pendingAt_ = nowMs + options_.connectDelayMs;
  } else if (word == "B" || word == "BYE") {
    linkDown("*** DISCONNECTED From Station " + peerCall_ + "\r");
  } else {
    bbsLine(options_.nodeAlias + ":" + upper(options_.nodeCall) + "} Comandi: Connect Bye Info Nodes");
  }
}

void AgwServer::answerConnect(int64_t nowMs) {
  const Pending what = pending_;
  // Cleared first, so that the answer is given once; what keeps the case to handle.
  pending_ = Pending::None;
  pendingAt_ = -1;
  const std::string bbs = upper(options_.bbsCall);
  const std::string prefix = options_.nodeAlias + ":" + upper(options_.nodeCall) + "} ";
  if (what == Pending::RetryOut) {
    events_("retry count exceeded");
    linkDown("*** DISCONNECTED RETRYOUT With " + peerCall_ + "\r");
    return;
  }
  if (what == Pending::NodeConnect) {
    // A failure beyond the node is a line of text and the link to the node stays up, whereas a
    // direct call that fails ends in a 'd' frame.
    switch (options_.connect) {
      case ConnectOutcome::Busy: bbsLine(prefix + "Busy from " + bbs); return;
      case ConnectOutcome::Failure:
      case ConnectOutcome::RetryExceeded: bbsLine(prefix + "Failure with " + bbs); return;
      default: break;
    }
    peer_ = Peer::Bbs;
    events_("connected to bbs");
    bbsLine(prefix + "Connected to " + bbs);
    bbs_.connected(nowMs);
    return;
  }
  if (peerCall_ == upper(options_.nodeCall)) {
    link_ = Link::Up;
    peer_ = Peer::Node;
    events_("connected to node");
    send('C', peerCall_, myCall_, withNul("*** CONNECTED With Station " + peerCall_ + "\r"));
    return;
  }
  if (options_.connect == ConnectOutcome::Busy || options_.connect == ConnectOutcome::Failure) {
    events_("busy");  // the BBS answers DM
    linkDown("*** DISCONNECTED From Station " + peerCall_ + "\r");
    return;
  }
  // The link must be up and the 'C' frame queued before bbs_.connected(): bbsLine() drops text
  // without a link, and the station has to see the connect before any greeting.
  link_ = Link::Up;
  peer_ = Peer::Bbs;
  events_("connected to bbs");
  send('C', peerCall_, myCall_, withNul("*** CONNECTED With Station " + peerCall_ + "\r"));
  bbs_.connected(nowMs);
}

// Output already queued stays ahead of the 'd' frame, so the station still gets the last text.
// peerCall_ is kept; the line, the air times and every deadline of the link are cleared.
void AgwServer::linkDown(const std::string& text) {
  events_("disconnected");
  retryOutAt_ = -1;
  send('d', peerCall_, myCall_, withNul(text));
  link_ = Link::None;
  peer_ = Peer::None;
  pending_ = Pending::None;
  pendingAt_ = -1;
  line_.clear();
  air_.clear();
}

void AgwServer::bbsLine(std::string_view text) {
  if (link_ != Link::Up) return;
  send('D', peerCall_, myCall_, std::string(text) + "\r", 0xF0);
}

void AgwServer::bbsText(std::string_view text) {
  if (link_ != Link::Up) return;
  send('D', peerCall_, myCall_, std::string(text), 0xF0);
}

void AgwServer::bbsBytes(std::string_view text) {
  // A text of 600 bytes goes out as frames of 256, 256 and 88.
  if (link_ != Link::Up) return;
  // At most a frame's worth of data a 'D' frame, as direwolf takes them.
  for (size_t at = 0; at < text.size(); at += 256) send('D', peerCall_, myCall_, std::string(text.substr(at, 256)), 0xF0);
}

void AgwServer::bbsCloses() {
  events_("bbs closes the link");
  linkDown("*** DISCONNECTED From Station " + peerCall_ + "\r");
}

void AgwServer::bbsTncGoes() {
  events_("bbs tnc gone");
  bbsTncGone_ = true;
  // Nothing of ours outstanding: the idle poll after T3, then N2 more at T1.
  if (link_ == Link::Up) retryOutAt_ = nowMs_ + options_.t3Ms + static_cast<int64_t>(options_.n2) * options_.t1Ms;
}

// No 'd' frame is sent, as there is no client to read it. bbsTncGone_ is left alone: it belongs to
// the BBS side, so a new client's calls still retry out.
void AgwServer::setStationPresent(bool present, int64_t nowMs) {
  present_ = present;
  if (!present) {
    // A new client starts afresh, as with direwolf.
    in_.clear();
    out_.clear();
    registered_ = false;
    monitor_ = false;
    dead_ = false;
    if (link_ != Link::None) events_("client gone: link dropped");
    link_ = Link::None;
    retryOutAt_ = -1;
    peer_ = Peer::None;
    pending_ = Pending::None;
    pendingAt_ = -1;
    air_.clear();
    nextFrameAt_ = -1;
  }
  scheduleMonitor(nowMs);
}

void AgwServer::scheduleMonitor(int64_t nowMs) {
  if (!monitor_ || !present_ || link_ != Link::None || options_.monitorRate <= 0) {
    nextFrameAt_ = -1;
    return;
  }
  // A time already set is kept, so repeated calls do not push the next frame away.
  if (nextFrameAt_ < 0) nextFrameAt_ = nowMs + traffic_.nextGapMs(options_.monitorRate);
}

// The retry-out comes first, since linkDown() also cancels a pending answer. The BBS is ticked
// after answerConnect(), so one just connected is served in the same call.
void AgwServer::tick(int64_t nowMs) {
  nowMs_ = nowMs;
  if (retryOutAt_ >= 0 && nowMs >= retryOutAt_ && link_ == Link::Up) {
    events_("retry count exceeded");
    linkDown("*** DISCONNECTED RETRYOUT With " + peerCall_ + "\r");
  }
  if (pending_ != Pending::None && pendingAt_ >= 0 && nowMs >= pendingAt_) answerConnect(nowMs);
  if (nextFrameAt_ >= 0 && nowMs >= nextFrameAt_) {
    // Cleared so that scheduleMonitor() draws a new gap, even when the frame is skipped for
    // backlog.
    nextFrameAt_ = -1;
    if (monitor_ && present_ && link_ == Link::None && out_.size() < kMonitorBacklog) {
      const std::vector<std::string> lines = traffic_.nextFrame();
      const AgwPacket p = direwolfMonitorFrame(lines[0], lines.size() > 1 ? lines[1] : "",
                                               clockText ? clockText() : "12:00:00");
      if (p.kind != 0) out_ += encodeAgw(p);
    }
    scheduleMonitor(nowMs);
  }
  if (peer_ == Peer::Bbs) bbs_.tick(nowMs);
  // Without a link the monitor may start again.
  if (link_ == Link::None && nextFrameAt_ < 0) scheduleMonitor(nowMs);
}

// Gives the earliest time at which tick() has work, or -1 for none. Each time counts under the
// state in which tick() would act on it; otherwise the caller could wake for nothing again and
// again.
int64_t AgwServer::nextDeadline() const {
  int64_t best = -1;
  auto consider = [&](int64_t t) {
    if (t >= 0 && (best < 0 || t < best)) best = t;
  };
  if (pending_ != Pending::None) consider(pendingAt_);
  if (link_ == Link::Up) consider(retryOutAt_);
  consider(nextFrameAt_);
  if (peer_ == Peer::Bbs) consider(bbs_.deadline());
  return best;
}

// The limit may fall inside a frame; the remainder stays in out_ and follows with the next call.
// Output taken counts as activity for the BBS, just as input does.
std::string AgwServer::takeOutput(size_t max, int64_t nowMs) {
  std::string part = out_.substr(0, max);
  out_.erase(0, part.size());
  if (!part.empty() && peer_ == Peer::Bbs) bbs_.activity(nowMs);
  return part;
}

}  // namespace tncsim
