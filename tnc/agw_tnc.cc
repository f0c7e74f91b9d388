#include "tnc/agw_tnc.h"

#include <utility>

#include "tnc/agw_monitor.h"

namespace kvt {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Lowest byte first: 2, 0, 0, 0 gives 2. Short data counts as if filled with zeros, so empty data
// gives 0.
uint32_t u32(std::string_view data) {
  uint32_t v = 0;
  for (size_t i = std::min<size_t>(4, data.size()); i > 0; --i) v = (v << 8) | static_cast<uint8_t>(data[i - 1]);
  return v;
}

// The same station, however the server writes the call ("iw2bbs",
// "IW2BBS-0").
bool sameCall(std::string_view a, std::string_view b) {
  const auto bare = [](std::string_view c) {
    std::string out(c.substr(0, std::min(c.find('\0'), c.size())));
    for (char& ch : out) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    }
    if (out.size() > 2 && out.compare(out.size() - 2, 2, "-0") == 0) out.resize(out.size() - 2);
    return out;
  };
  return !a.empty() && bare(a) == bare(b);
}

}  // namespace

AgwTnc::AgwTnc(std::string myCall, int radioPort)
    : PlayedTnc(kAgwMaxPacket),
      myCall_(std::move(myCall)),
      port_(static_cast<uint8_t>(radioPort > 0 ? radioPort - 1 : 0)) {}

AgwFrame AgwTnc::frame(char kind, std::string to) const {
  AgwFrame f;
  f.port = port_;
  f.kind = kind;
  f.callFrom = myCall_;
  f.callTo = std::move(to);
  return f;
}

void AgwTnc::start() {
  frames_.push_back(frame('X'));
  AgwFrame m = frame('m');
  m.callFrom.clear();
  frames_.push_back(m);
  setMonitor(true);
}

std::vector<AgwFrame> AgwTnc::takeFrames() { return std::exchange(frames_, {}); }

void AgwTnc::monitorSwitched(bool) {
  // 'm' toggles the server's monitoring for this client.
  AgwFrame m = frame('m');
  m.callFrom.clear();
  frames_.push_back(m);
}

bool AgwTnc::startConnect(const std::string&, const std::vector<std::string>& digis) {
  if (digis.empty()) {
    frames_.push_back(frame('C', to()));
    return true;
  }
  AgwFrame v = frame('v', to());
  v.data.push_back(static_cast<char>(digis.size()));
  for (const std::string& d : digis) {
    const std::string call = d.substr(0, kAgwMaxCall);
    v.data.append(call);
    v.data.append(10 - call.size(), '\0');
  }
  frames_.push_back(v);
  return true;
}

void AgwTnc::startDisconnect() { frames_.push_back(frame('d', to())); }

void AgwTnc::sendPacket(std::string data) {
  AgwFrame d = frame('D', to());
  d.pid = 0xF0;
  d.data = std::move(data);
  frames_.push_back(std::move(d));
  ++outstanding_;
  if (queryInFlight_) ++sentSinceQuery_;
}

void AgwTnc::ask() {
  frames_.push_back(frame('Y', to()));
  queryInFlight_ = true;
  sentSinceQuery_ = 0;
}

void AgwTnc::dataWaits() {
  if (queryInFlight_ || queryDue_) return;
  if (!answering_) {
    ask();
  } else {
    // The answer just came: ask again a little later, not at once.
    queryDue_ = true;
    queryAt_ = now_ + kAgwQueryInterval;
  }
}

void AgwTnc::dataDropped() {
  outstanding_ = 0;
  queryDue_ = false;
}

bool AgwTnc::fromPeer(const AgwFrame& f) const { return link() != Link::None && sameCall(f.callFrom, to()); }

void AgwTnc::ignoreStranger(const AgwFrame& f) {
  strangerIgnored(f.callFrom);
  if (f.kind == 'C' && !f.callFrom.empty()) frames_.push_back(frame('d', f.callFrom.substr(0, kAgwMaxCall)));
}

void AgwTnc::tick(double now) {
  now_ = now;
  if (queryDue_ && now >= queryAt_ && !queryInFlight_) {
    queryDue_ = false;
    ask();
  }
}

void AgwTnc::serverFrame(const AgwFrame& f) {
  switch (f.kind) {
    case 'X':
      if (registration_ == Registration::Waiting)
        registration_ = !f.data.empty() && f.data[0] == 1 ? Registration::Done : Registration::Refused;
      return;
    // Only the station called (through a node, the node) is the peer: the
    // server reports the connections of any station that reaches the
    // registered call, and a stranger's CONNECTED would take the call and
    // its commands. A stranger is ignored, and its connection closed.
    case 'C':
      if (!contains(f.data, "CONNECTED")) return;
      if (!fromPeer(f)) {
        ignoreStranger(f);
        return;
      }
      if (link() != Link::Connecting) return;  // the peer's again: up already
      outstanding_ = 0;
      linkUp({});  // the call as dialled
      return;
    case 'd':
      if (link() != Link::None && fromPeer(f)) linkDown(contains(f.data, "RETRYOUT"), f.callFrom);
      return;
    case 'D':
      if (link() == Link::None) return;  // no connection: nobody's data
      if (!fromPeer(f)) {
        ignoreStranger(f);
        return;
      }
      addText(f.data);
      return;
    case 'Y':
      if (!queryInFlight_) return;
      queryInFlight_ = false;
      outstanding_ = u32(f.data) + sentSinceQuery_;
      sentSinceQuery_ = 0;
      answering_ = true;
      release();
      answering_ = false;
      return;
    case 'U':
    case 'I':
    case 'S':
    case 'T':
      if (monitorOn() && f.port == port_) addText(tncMonitorText(f.data));
      return;
    default:
      return;  // version, port information, raw frames, heard lists: not needed
  }
}

}  // namespace kvt
