/*
 * Turns what a station types into AGW frames, and the server's frames into the lines a TNC would
 * print; both pile up until takeFrames() and takeText() hand them over. conversing_ decides
 * whether a station byte joins the command line or a packet. Finished packets wait in held_, and
 * release() sends them while the link is up and fewer than kAgwMaxOutstanding are out; the
 * server's 'Y' answers correct that count and let more go. tick() has to be called as time passes,
 * since a postponed question goes out only from there.
 */
#include "tnc/agw_tnc.h"

#include <utility>

#include "tnc/agw_monitor.h"

namespace kvt {
namespace {

constexpr char kEtxByte = 3;
constexpr char kCrByte = 13;
// Bytes beyond this are dropped up to the CR, so a line without an end cannot grow for ever.
constexpr size_t kMaxCommand = 256;

std::string upperWord(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// Commas part words too, so "ir2ufv,wide1-1" gives two; runs of separators give no empty words.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < s.size()) {
    const size_t end = std::min(s.find_first_of(" \t,", at), s.size());
    if (end > at) out.emplace_back(s.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Lowest byte first: 2, 0, 0, 0 gives 2. Short data counts as if filled with zeros, so empty data
// gives 0.
uint32_t u32(std::string_view data) {
  uint32_t v = 0;
  for (size_t i = std::min<size_t>(4, data.size()); i > 0; --i) v = (v << 8) | static_cast<uint8_t>(data[i - 1]);
  return v;
}

}  // namespace

// Radio ports count from 1 here and from 0 in the frames: 3 becomes 2, and 0 or less becomes 0.
AgwTnc::AgwTnc(std::string myCall, int radioPort)
    : myCall_(std::move(myCall)), port_(static_cast<uint8_t>(radioPort > 0 ? radioPort - 1 : 0)) {}

AgwFrame AgwTnc::frame(char kind, std::string to) const {
  AgwFrame f;
  f.port = port_;
  f.kind = kind;
  f.callFrom = myCall_;
  f.callTo = std::move(to);
  return f;
}

// Because 'm' is a toggle, monitor_ must change with each one sent, or later MON commands would
// switch the wrong way.
void AgwTnc::start() {
  frames_.push_back(frame('X'));
  AgwFrame m = frame('m');
  m.callFrom.clear();
  frames_.push_back(m);
  monitor_ = true;
}

std::vector<AgwFrame> AgwTnc::takeFrames() { return std::exchange(frames_, {}); }
std::string AgwTnc::takeText() { return std::exchange(text_, {}); }

// The state is checked for each byte, as a K command or an ETX can change it in the middle of one
// call.
void AgwTnc::stationBytes(std::string_view bytes) {
  for (char c : bytes) {
    if (conversing_) {
      conversationByte(c);
    } else {
      commandByte(c);
    }
  }
}

void AgwTnc::commandByte(char c) {
  if (c == kCrByte) {
    // line_ is emptied before the command runs; the view passed on stays valid because the
    // temporary lives until command() returns.
    command(std::exchange(line_, {}));
  } else if (c != kEtxByte && c != '\n' && line_.size() < kMaxCommand) {
    line_.push_back(c);
  }
}

void AgwTnc::command(std::string_view line) {
  const std::vector<std::string> w = words(line);
  if (w.empty()) return;  // the second CR of the set-up lines
  const std::string verb = upperWord(w[0]);
  if (verb == "MON" || verb == "MONITOR") {
    const std::string value = w.size() > 1 ? upperWord(w[1]) : "";
    if (value != "ON" && value != "OFF") {
      text_ += std::string("MONITOR ") + (monitor_ ? "ON" : "OFF") + "\r";
      return;
    }
    text_ += std::string("MONITOR was ") + (monitor_ ? "ON" : "OFF") + "\r";
    const bool wanted = value == "ON";
    if (wanted != monitor_) {
      // 'm' toggles the server's monitoring for this client.
      AgwFrame m = frame('m');
      m.callFrom.clear();
      frames_.push_back(m);
      monitor_ = wanted;
    }
  } else if (verb == "C" || verb == "CONNECT") {
    // With no blank in the line both searches give npos, and connect() gets an empty view and does
    // nothing.
    const size_t at = line.find_first_not_of(" \t", line.find_first_of(" \t"));
    connect(at == std::string_view::npos ? std::string_view() : line.substr(at));
  } else if (verb == "D" || verb == "DISC" || verb == "DISCONNE" || verb == "DISCONNECT") {
    if (link_ == Link::None) return;
    // An upload still waiting is thrown away, not finished. The closing text comes later, with the
    // server's 'd'.
    dropData();
    frames_.push_back(frame('d', peer_));
    link_ = Link::Closing;
  } else if (verb == "K" || verb == "CONV" || verb == "CONVERSE") {
    if (link_ == Link::Up) conversing_ = true;
  }
  // Every other command (CONO, CR, MYCALL, ...) is taken and answered with
  // nothing: the server has its own settings.
}

void AgwTnc::connect(std::string_view args) {
  const std::vector<std::string> w = words(args);
  if (w.empty() || link_ == Link::Up) return;
  peer_ = upperWord(w[0]).substr(0, kAgwMaxCall);
  std::vector<std::string> digis;
  for (size_t i = 1; i < w.size(); ++i) {
    const std::string u = upperWord(w[i]);
    if (i == 1 && (u == "VIA" || u == "V")) continue;
    if (digis.size() < 7) digis.push_back(u.substr(0, kAgwMaxCall));
  }
  link_ = Link::Connecting;
  if (digis.empty()) {
    frames_.push_back(frame('C', peer_));
    return;
  }
  // The path is a count byte and ten bytes for each call, filled up with NULs: two digipeaters
  // take 21 bytes. The fill length relies on kAgwMaxCall being no more than 10.
  AgwFrame v = frame('v', peer_);
  v.data.push_back(static_cast<char>(digis.size()));
  for (const std::string& d : digis) {
    v.data.append(d);
    v.data.append(10 - d.size(), '\0');
  }
  frames_.push_back(v);
}

void AgwTnc::conversationByte(char c) {
  if (c == kEtxByte) {
    // Back to the command state; the link stays up. Text typed before the
    // ETX is sent, as it was meant for the other side.
    if (!packet_.empty()) queuePacket();
    conversing_ = false;
    return;
  }
  packet_.push_back(c);
  // The CR travels with its line. A line of 600 characters gives two packets of 256 and keeps 88
  // until more arrives.
  if (c == kCrByte || packet_.size() >= kAgwMaxPacket) queuePacket();
}

void AgwTnc::queuePacket() {
  heldBytes_ += packet_.size();
  held_.push_back(std::exchange(packet_, {}));
  release(true);
}

// Sends what the limit allows, then asks for the count if something still waits. Of ten short
// lines typed at once four go out, and a single question follows them.
void AgwTnc::release(bool mayAskNow) {
  while (!held_.empty() && outstanding_ < kAgwMaxOutstanding && link_ == Link::Up) {
    AgwFrame d = frame('D', peer_);
    d.pid = 0xF0;
    d.data = std::move(held_.front());
    held_.pop_front();
    heldBytes_ -= d.data.size();
    frames_.push_back(std::move(d));
    ++outstanding_;
    // The answer under way may not count frames sent after the question, so they are added to it
    // when it comes.
    if (queryInFlight_) ++sentSinceQuery_;
  }
  if (held_.empty() || queryInFlight_ || queryDue_) return;
  if (mayAskNow) {
    frames_.push_back(frame('Y', peer_));
    queryInFlight_ = true;
    sentSinceQuery_ = 0;
  } else {
    // The answer just came: ask again a little later, not at once.
    queryDue_ = true;
    queryAt_ = now_ + kAgwQueryInterval;
  }
}

void AgwTnc::tick(double now) {
  // Kept because release() has no clock of its own and reckons the next question from this time.
  now_ = now;
  if (queryDue_ && now >= queryAt_ && !queryInFlight_) {
    queryDue_ = false;
    frames_.push_back(frame('Y', peer_));
    queryInFlight_ = true;
    sentSinceQuery_ = 0;
  }
}

void AgwTnc::dropData() {
  held_.clear();
  heldBytes_ = 0;
  // A half-typed line goes too, or it would be sent to the next station connected.
  packet_.clear();
  outstanding_ = 0;
  queryDue_ = false;
}

void AgwTnc::disconnected(const AgwFrame& f) {
  const std::string_view text(f.data);
  if (contains(text, "RETRYOUT")) {
    text_ += "*** retry count exceeded\r";
  } else if (link_ == Link::Connecting) {
    // Refused before the link came up (the other side answered DM): what a
    // TNC reports as busy.
    text_ += "*** Busy from " + (f.callFrom.empty() ? peer_ : f.callFrom) + "\r";
  }
  text_ += "*** DISCONNECTED\r";
  // link_ is read before it is reset below: a refused connect is not a lost link.
  if (link_ == Link::Up || link_ == Link::Closing) linkLost_ = true;
  dropData();
  link_ = Link::None;
  conversing_ = false;
  peer_.clear();
}

void AgwTnc::serverFrame(const AgwFrame& f) {
  switch (f.kind) {
    case 'X':
      if (registration_ == Registration::Waiting)
        registration_ = !f.data.empty() && f.data[0] == 1 ? Registration::Done : Registration::Refused;
      return;
    case 'C':
      // Also handles a station that calls us: no connect was typed, so the peer comes from the
      // frame.
      if (!contains(f.data, "CONNECTED")) return;
      if (!f.callFrom.empty()) peer_ = f.callFrom;
      link_ = Link::Up;
      conversing_ = true;
      outstanding_ = 0;
      text_ += "*** CONNECTED to " + peer_ + "\r";
      return;
    case 'd':
      if (link_ != Link::None) disconnected(f);
      return;
    case 'D':
      text_ += f.data;
      return;
    case 'Y':
      if (!queryInFlight_) return;
      queryInFlight_ = false;
      // With an answer of 2 and one frame sent since the question, 3 are taken as outstanding.
      outstanding_ = u32(f.data) + sentSinceQuery_;
      sentSinceQuery_ = 0;
      // Passing false puts the next question off; asking at once would make questions and answers
      // chase each other without a pause.
      release(false);
      return;
    case 'U':
    case 'I':
    case 'S':
    case 'T':
      if (monitor_ && f.port == port_) text_ += tncMonitorText(f.data);
      return;
    default:
      return;  // version, port information, raw frames, heard lists: not needed
  }
}

}  // namespace kvt
