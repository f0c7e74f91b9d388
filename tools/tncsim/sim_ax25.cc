#include "tools/tncsim/sim_ax25.h"

#include <algorithm>
#include <utility>

namespace tncsim {

namespace {

constexpr size_t kAddressLength = 7;
constexpr size_t kMaxDigis = 8;

bool callChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void putAddress(std::string& out, const AxAddress& a, bool bit7, bool last) {
  for (size_t i = 0; i < 6; ++i) {
    const char c = i < a.call.size() ? a.call[i] : ' ';
    out.push_back(static_cast<char>(static_cast<uint8_t>(c) << 1));
  }
  // 0x60 sets the two reserved bits. SSID 7 gives 0x60 | 0x0E = 0x6E, then 0xEE with bit7 set, or
  // 0x6F as the last address.
  uint8_t ssid = static_cast<uint8_t>(0x60 | ((a.ssid & 0x0F) << 1));
  if (bit7) ssid = static_cast<uint8_t>(ssid | 0x80);
  if (last) ssid = static_cast<uint8_t>(ssid | 0x01);
  out.push_back(static_cast<char>(ssid));
}

// The caller must make sure that 7 octets are there from at on. a.flag is left alone; bit7 means C
// or H depending on the address, so the caller stores it.
bool getAddress(std::string_view s, size_t at, AxAddress& a, bool& bit7, bool& last) {
  a.call.clear();
  bool padding = false;
  for (size_t i = 0; i < 6; ++i) {
    const auto b = static_cast<uint8_t>(s[at + i]);
    if (b & 1) return false;  // the extension bit only on the SSID octet
    const char c = static_cast<char>(b >> 1);
    if (c == ' ') {
      padding = true;
      continue;
    }
    // Spaces may only fill the end of the field: once one is seen, a further character makes the
    // address invalid.
    if (padding || !callChar(c)) return false;
    a.call += c;
  }
  if (a.call.empty()) return false;
  const auto ssid = static_cast<uint8_t>(s[at + 6]);
  a.ssid = static_cast<uint8_t>((ssid >> 1) & 0x0F);
  bit7 = (ssid & 0x80) != 0;
  last = (ssid & 0x01) != 0;
  return true;
}

uint8_t controlOf(const AxFrame& f) {
  const auto p = static_cast<uint8_t>(f.pf ? 0x10 : 0);
  const auto nr = static_cast<uint8_t>((f.nr & 7) << 5);
  switch (f.type) {
    case AxType::I: return static_cast<uint8_t>(nr | p | ((f.ns & 7) << 1));
    case AxType::RR: return static_cast<uint8_t>(nr | p | 0x01);
    case AxType::RNR: return static_cast<uint8_t>(nr | p | 0x05);
    case AxType::REJ: return static_cast<uint8_t>(nr | p | 0x09);
    case AxType::SREJ: return static_cast<uint8_t>(nr | p | 0x0D);
    case AxType::SABM: return static_cast<uint8_t>(0x2F | p);
    case AxType::SABME: return static_cast<uint8_t>(0x6F | p);
    case AxType::DISC: return static_cast<uint8_t>(0x43 | p);
    case AxType::DM: return static_cast<uint8_t>(0x0F | p);
    case AxType::UA: return static_cast<uint8_t>(0x63 | p);
    case AxType::FRMR: return static_cast<uint8_t>(0x87 | p);
    case AxType::UI: return static_cast<uint8_t>(0x03 | p);
    case AxType::XID: return static_cast<uint8_t>(0xAF | p);
    case AxType::TEST: return static_cast<uint8_t>(0xE3 | p);
    // No code can be built for an unknown type, so the stored octet is returned as it is,
    // including its own P/F bit; pf is not merged in.
    case AxType::Unknown: return f.control;
  }
  return f.control;
}

bool hasPid(AxType t) { return t == AxType::I || t == AxType::UI; }

const char* typeName(AxType t) {
  switch (t) {
    case AxType::I: return "I";
    case AxType::RR: return "RR";
    case AxType::RNR: return "RNR";
    case AxType::REJ: return "REJ";
    case AxType::SREJ: return "SREJ";
    case AxType::SABM: return "SABM";
    case AxType::SABME: return "SABME";
    case AxType::DISC: return "DISC";
    case AxType::DM: return "DM";
    case AxType::UA: return "UA";
    case AxType::FRMR: return "FRMR";
    case AxType::UI: return "UI";
    case AxType::XID: return "XID";
    case AxType::TEST: return "TEST";
    case AxType::Unknown: return "?";
  }
  return "?";
}

// The mask also wraps negative differences: 1 - 3 = -2 becomes 6, where % would give -2. The
// window arithmetic below depends on this.
uint8_t mod8(int v) { return static_cast<uint8_t>(v & 7); }

}  // namespace

// Lower case is raised to upper case. out is written only on success, so a failed parse leaves the
// caller's address unchanged.
bool parseAxAddress(std::string_view text, AxAddress& out) {
  AxAddress a;
  const size_t dash = text.find('-');
  // Without a dash, find returns npos and substr takes the whole text as the call.
  std::string_view call = text.substr(0, dash);
  if (call.empty() || call.size() > 6) return false;
  for (char c : call) {
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (!callChar(u)) return false;
    a.call += u;
  }
  if (dash != std::string_view::npos) {
    const std::string_view s = text.substr(dash + 1);
    // A dash needs one or two digits after it: "IW2BSR-" and "IW2BSR-16" fail, "IW2BSR-07" gives
    // SSID 7.
    if (s.empty() || s.size() > 2) return false;
    int v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    if (v > 15) return false;
    a.ssid = static_cast<uint8_t>(v);
  }
  out = a;
  return true;
}

std::string axAddressText(const AxAddress& a) {
  return a.ssid == 0 ? a.call : a.call + "-" + std::to_string(a.ssid);
}

std::string encodeAxFrame(const AxFrame& f) {
  std::string out;
  putAddress(out, f.dest, f.command, false);
  // The C bit of the source is the opposite of the destination's, which is how a receiver tells
  // command from response. The source closes the address field only when no repeaters follow.
  putAddress(out, f.src, !f.command, f.digis.empty());
  for (size_t i = 0; i < f.digis.size(); ++i) putAddress(out, f.digis[i], f.digis[i].flag, i + 1 == f.digis.size());
  out.push_back(static_cast<char>(controlOf(f)));
  if (hasPid(f.type)) out.push_back(static_cast<char>(f.pid));
  out += f.info;
  return out;
}

bool decodeAxFrame(std::string_view s, AxFrame& out) {
  AxFrame f;
  // Two addresses and a control octet, 15 octets, are the least a frame can have; the fixed reads
  // below rely on it.
  if (s.size() < 2 * kAddressLength + 1) return false;
  bool destC = false, srcC = false, last = false;
  // A destination marked as the last address is refused, because a source has to follow it.
  if (!getAddress(s, 0, f.dest, destC, last) || last) return false;
  if (!getAddress(s, kAddressLength, f.src, srcC, last)) return false;
  size_t at = 2 * kAddressLength;
  while (!last) {
    // The extra octet keeps room for the control field, so the read after the loop stays inside
    // the frame.
    if (f.digis.size() == kMaxDigis || s.size() < at + kAddressLength + 1) return false;
    AxAddress d;
    bool h = false;
    if (!getAddress(s, at, d, h, last)) return false;
    d.flag = h;
    f.digis.push_back(d);
    at += kAddressLength;
  }
  // Both C bits alike: an AX.25 1.x station; taken as a command.
  f.command = destC || !srcC;
  const auto c = static_cast<uint8_t>(s[at++]);
  f.control = c;
  f.pf = (c & 0x10) != 0;
  if ((c & 0x01) == 0) {
    f.type = AxType::I;
    f.ns = static_cast<uint8_t>((c >> 1) & 7);
    f.nr = static_cast<uint8_t>(c >> 5);
  } else if ((c & 0x03) == 0x01) {
    static constexpr AxType kinds[] = {AxType::RR, AxType::RNR, AxType::REJ, AxType::SREJ};
    f.type = kinds[(c >> 2) & 3];
    f.nr = static_cast<uint8_t>(c >> 5);
    if (at != s.size()) return false;
  } else {
    // 0xEF masks out the P/F bit (0x10), so each code matches with and without it.
    switch (c & 0xEF) {
      case 0x2F: f.type = AxType::SABM; break;
      case 0x6F: f.type = AxType::SABME; break;
      case 0x43: f.type = AxType::DISC; break;
      case 0x0F: f.type = AxType::DM; break;
      case 0x63: f.type = AxType::UA; break;
      case 0x87: f.type = AxType::FRMR; break;
      case 0x03: f.type = AxType::UI; break;
      case 0xAF: f.type = AxType::XID; break;
      case 0xE3: f.type = AxType::TEST; break;
      default: f.type = AxType::Unknown; break;
    }
    const bool noInfo = f.type == AxType::SABM || f.type == AxType::SABME || f.type == AxType::DISC ||
                        f.type == AxType::DM || f.type == AxType::UA;
    if (noInfo && at != s.size()) return false;
  }
  if (hasPid(f.type)) {
    if (at >= s.size()) return false;
    f.pid = static_cast<uint8_t>(s[at++]);
  }
  f.info = std::string(s.substr(at));
  // out is assigned only here, so a refused frame leaves it unchanged.
  out = std::move(f);
  return true;
}

std::string axControlText(const AxFrame& f) {
  std::string t = typeName(f.type);
  if (f.type == AxType::I) t += std::to_string(f.ns);
  if (f.type == AxType::I || f.type == AxType::RR || f.type == AxType::RNR || f.type == AxType::REJ ||
      f.type == AxType::SREJ)
    t += std::to_string(f.nr);
  t += f.command ? " C" : " R";
  if (f.pf) t += f.command ? " P" : " F";
  return t;
}

std::string axFrameText(const AxFrame& f) {
  std::string t = axAddressText(f.src) + ">" + axAddressText(f.dest);
  for (const auto& d : f.digis) t += "," + axAddressText(d) + (d.flag ? "*" : "");
  return t + ": <" + axControlText(f) + ">";
}

// ---------------------------------------------------------------------------

SimLink::SimLink(AxAddress local, AxAddress remote, std::vector<AxAddress> via, LinkConfig config)
    : local_(std::move(local)), remote_(std::move(remote)), via_(std::move(via)), config_(config) {
  // With 8 frames outstanding V(S) would equal V(A) again and look like an empty window, so 7 is
  // the limit. An n1 of 0 would make pump cut empty pieces from the queue without ever shortening
  // it.
  config_.k = std::clamp(config_.k, 1, 7);
  config_.n2 = std::max(config_.n2, 1);
  config_.n1 = std::max<size_t>(config_.n1, 1);
  // Frames leave here before any repeater has handled them, so H starts clear on the whole path.
  for (auto& d : via_) d.flag = false;
}

AxFrame SimLink::make(AxType type, bool command, bool pf) const {
  AxFrame f;
  f.dest = remote_;
  f.src = local_;
  f.digis = via_;
  f.command = command;
  f.type = type;
  f.pf = pf;
  return f;
}

void SimLink::sendS(AxType type, bool command, bool pf) {
  AxFrame f = make(type, command, pf);
  // N(R) acknowledges everything before vr_, so any supervisory frame also serves as an
  // acknowledgement.
  f.nr = vr_;
  emit(std::move(f));
}

// The frame being timed must be emitted first, because airAhead_ measures what is in out_. At
// nowMs 5000 with 1200 ms ahead and a T1 of 3000, the deadline is 9200.
void SimLink::startT1(int64_t nowMs) {
  const int64_t ahead = airAhead_ ? std::max<int64_t>(0, airAhead_(out_)) : 0;
  t1At_ = nowMs + ahead + config_.t1Ms;
}

// AX.25 2.2, C4.7 "Enquiry Response": RR response with N(R) = V(R).
void SimLink::enquiryResponse(bool f) {
  sendS(AxType::RR, false, f);
  ackPending_ = false;
  t2At_ = -1;
}

// C4.7 "Transmit Enquiry": RR command with P = 1, T1 started.
void SimLink::transmitEnquiry(int64_t nowMs) {
  sendS(AxType::RR, true, true);
  ackPending_ = false;
  t2At_ = -1;
  startT1(nowMs);
}

// Sets the sequence numbers back to 0 and drops the frames in flight. queue_ is not touched;
// callers that end a session clear it themselves.
void SimLink::resetVariables() {
  vs_ = va_ = vr_ = vsMax_ = 0;
  for (auto& s : sent_) s.clear();
}

void SimLink::clearAll() {
  peerBusy_ = rejectException_ = ackPending_ = false;
  t2At_ = -1;
}

// Frames in out_ and received bytes in data_ survive, so the owner can still collect a last UA or
// DM and the final data.
void SimLink::toDisconnected(LinkEvent e) {
  state_ = LinkState::Disconnected;
  stopT1();
  stopT3();
  clearAll();
  queue_.clear();
  resetVariables();
  disconnectPending_ = false;
  events_.push_back(e);
}

// C4.7 "Establish Data Link": SABM P=1, T1, awaiting connection.
void SimLink::establish(int64_t nowMs) {
  clearAll();
  // Counts the SABM sent next, so with n2 = 10 tick gives up after ten in all.
  rc_ = 1;
  sendU(AxType::SABM, true, true);
  stopT3();
  startT1(nowMs);
  state_ = LinkState::AwaitingConnection;
}

void SimLink::connect(int64_t nowMs) {
  if (state_ != LinkState::Disconnected) return;
  resetVariables();
  establish(nowMs);
}

// While still connecting, the attempt is dropped without sending a frame. On an open link the
// request is only noted, and tick sends DISC at once if nothing is outstanding.
void SimLink::disconnect(int64_t nowMs) {
  if (state_ == LinkState::AwaitingConnection) {
    toDisconnected(LinkEvent::Released);
    return;
  }
  if (!connected()) return;
  disconnectPending_ = true;
  tick(nowMs);
}

void SimLink::send(std::string_view data) {
  // Data given while the connection is being set up is kept and goes out once the link is up.
  if (state_ == LinkState::Disconnected || state_ == LinkState::AwaitingRelease) return;
  queue_.append(data);
}

size_t SimLink::pendingBytes() const {
  size_t n = queue_.size();
  // Counts up to vsMax_ and not vs_, since frames waiting to be sent again after a step back are
  // still unacknowledged.
  for (uint8_t s = va_; s != vsMax_; s = mod8(s + 1)) n += sent_[s].size();
  return n;
}

// V(A) <= N(R) <= V(S), modulo 8, V(S) being the highest sent.
bool SimLink::nrValid(uint8_t nr) const { return mod8(nr - va_) <= mod8(vsMax_ - va_); }

// nr must have passed nrValid first; otherwise the loop would clear frames the peer has not
// confirmed.
void SimLink::acknowledge(uint8_t nr) {
  for (uint8_t s = va_; s != nr; s = mod8(s + 1)) sent_[s].clear();
  va_ = nr;
  // Example: V(A) and V(S) at 2 with the highest at 5, then N(R) 4 arrives. V(S) now lies 6 ahead
  // of V(A) but only 1 is outstanding, so it moves up to 4.
  if (mod8(vs_ - va_) > mod8(vsMax_ - va_)) vs_ = va_;  // a backtrack overtaken
}

// C4.7 "Check I Frame Acknowledged".
void SimLink::checkIAcknowledged(uint8_t nr, int64_t nowMs) {
  if (peerBusy_) {
    acknowledge(nr);
    stopT3();
    if (t1At_ < 0) startT1(nowMs);
    return;
  }
  // Everything is confirmed, so vs_ jumps to the end and cancels any repeats still due. A partial
  // acknowledgement restarts T1 for the rest, and a repeated N(R) leaves T1 as it is.
  if (nr == vsMax_) {
    acknowledge(nr);
    vs_ = vsMax_;
    stopT1();
    startT3(nowMs);
  } else if (nr != va_) {
    acknowledge(nr);
    startT1(nowMs);
  }
}

// C4.7 "Invoke Retransmission": V(S) back to N(R); pump sends the frames
// again with their numbers.
void SimLink::retransmitFrom(uint8_t nr, int64_t nowMs) {
  acknowledge(nr);
  vs_ = nr;
  // Nothing is left to repeat, so the link goes back to idle polling; new data waits for the next
  // tick.
  if (va_ == vsMax_) {
    stopT1();
    startT3(nowMs);
    return;
  }
  stopT3();
  startT1(nowMs);
  pump(nowMs);
}

// C4.4a "I Frame Pops Off Queue", for new frames and retransmissions alike.
void SimLink::pump(int64_t nowMs) {
  if (!connected()) return;
  bool started = false;
  // 600 queued bytes with n1 = 256 and k = 4 leave as frames of 256, 256 and 88 bytes, if the
  // window is empty at the start.
  while (!peerBusy_ && mod8(vs_ - va_) < config_.k) {
    // At vsMax_ a new piece is cut from the queue and stored; below it the frame stored under that
    // number is sent again.
    if (vs_ == vsMax_) {
      if (queue_.empty()) break;
      const size_t n = std::min(queue_.size(), config_.n1);
      sent_[vs_] = queue_.substr(0, n);
      queue_.erase(0, n);
      vsMax_ = mod8(vsMax_ + 1);
    }
    AxFrame f = make(AxType::I, true, false);
    f.ns = vs_;
    f.nr = vr_;
    f.info = sent_[vs_];
    emit(std::move(f));
    vs_ = mod8(vs_ + 1);
    ackPending_ = false;
    t2At_ = -1;
    if (t1At_ < 0) {
      stopT3();
      startT1(nowMs);
      started = true;
    }
  }
  if (started && airAhead_) startT1(nowMs);  // from the end of the burst
}

void SimLink::onInformation(const AxFrame& f, int64_t nowMs) {
  if (!f.command) return;  // an I response: error S, discarded
  if (f.info.size() > config_.n1) return;  // error O: discarded
  if (!nrValid(f.nr)) {
    establish(nowMs);  // N(R) error recovery
    return;
  }
  // N(R) is used before N(S) is checked, so even an out of sequence frame acknowledges our data.
  // In timer recovery T1 is left running, because only the answer to the poll ends that state.
  if (state_ == LinkState::Connected) checkIAcknowledged(f.nr, nowMs);
  else acknowledge(f.nr);
  if (f.ns == vr_) {
    vr_ = mod8(vr_ + 1);
    rejectException_ = false;
    data_ += f.info;
    // A poll is answered at once. Otherwise T2 starts with the first unacknowledged frame and
    // later ones do not push it back, so one RR can cover several frames.
    if (f.pf) {
      enquiryResponse(true);
    } else if (!ackPending_) {
      ackPending_ = true;
      t2At_ = nowMs + config_.t2Ms;
    }
    return;
  }
  // Out of sequence: discarded; one REJ until the frame asked for arrives.
  if (rejectException_) {
    if (f.pf) enquiryResponse(true);
    return;
  }
  rejectException_ = true;
  // The REJ carries vr_, the number of the frame wanted, and so also acknowledges everything
  // before it.
  sendS(AxType::REJ, false, f.pf);
  ackPending_ = false;
  t2At_ = -1;
}

void SimLink::onSupervisory(const AxFrame& f, int64_t nowMs) {
  if (f.type == AxType::SREJ) return;  // not negotiated: not understood
  // Each RR, REJ or RNR updates the busy state; the two others clear it, which lets pump send
  // again.
  peerBusy_ = f.type == AxType::RNR;
  const bool finalAnswer = !f.command && f.pf;
  if (state_ == LinkState::TimerRecovery && finalAnswer) {
    // C4.5: the answer to our poll.
    stopT1();
    if (!nrValid(f.nr)) {
      establish(nowMs);
      return;
    }
    state_ = LinkState::Connected;
    rc_ = 0;
    // The answer shows what the peer has received, so frames from N(R) on count as lost and are
    // sent again.
    retransmitFrom(f.nr, nowMs);
    return;
  }
  // The poll is answered before N(R) is checked, so the peer gets its F bit even when the link is
  // then set up again.
  if (f.command && f.pf) enquiryResponse(true);
  if (!nrValid(f.nr)) {
    establish(nowMs);
    return;
  }
  if (f.type == AxType::REJ) {
    retransmitFrom(f.nr, nowMs);
    return;
  }
  if (state_ == LinkState::Connected) checkIAcknowledged(f.nr, nowMs);
  else acknowledge(f.nr);
}

void SimLink::receiveConnected(const AxFrame& f, int64_t nowMs) {
  switch (f.type) {
    case AxType::SABM:
      // A reset by the peer: a new session.
      sendU(AxType::UA, false, f.pf);
      clearAll();
      // Data not yet sent belongs to the old session and is dropped, whereas establish keeps
      // queue_ for the link it sets up again.
      queue_.clear();
      resetVariables();
      disconnectPending_ = false;
      stopT1();
      startT3(nowMs);
      rc_ = 0;
      state_ = LinkState::Connected;
      events_.push_back(LinkEvent::Connected);
      return;
    case AxType::DISC:
      sendU(AxType::UA, false, f.pf);
      toDisconnected(LinkEvent::Disconnected);
      return;
    case AxType::DM:
      toDisconnected(LinkEvent::Disconnected);
      return;
    case AxType::UA:
    case AxType::FRMR:
      establish(nowMs);  // errors C and K: the link is reset
      return;
    case AxType::UI:
      // The text of a UI frame is not added to data_; only its poll gets an answer.
      if (f.command && f.pf) enquiryResponse(true);
      return;
    case AxType::I:
      onInformation(f, nowMs);
      return;
    case AxType::RR:
    case AxType::RNR:
    case AxType::REJ:
    case AxType::SREJ:
      onSupervisory(f, nowMs);
      return;
    default:
      return;  // SABME, XID, TEST, unknown: ignored while connected
  }
}

void SimLink::receive(const AxFrame& f, int64_t nowMs) {
  switch (state_) {
    case LinkState::Disconnected:
      // C4.1.
      if (f.type == AxType::SABM) {
        if (!accepting_) {
          sendU(AxType::DM, false, f.pf);
          return;
        }
        sendU(AxType::UA, false, f.pf);
        clearAll();
        resetVariables();
        queue_.clear();
        state_ = LinkState::Connected;
        rc_ = 0;
        startT3(nowMs);
        events_.push_back(LinkEvent::Connected);
      } else if ((f.type == AxType::SABME || f.type == AxType::XID) && f.command) {
        if (!accepting_) {
          sendU(AxType::DM, false, f.pf);
          return;
        }
        // A 2.0 station does not know them: FRMR, control field invalid (W).
        AxFrame r = make(AxType::FRMR, false, f.pf);
        // The brace list builds the string from three separate characters, so the zero in the
        // middle is kept.
        r.info = std::string{static_cast<char>(f.control), static_cast<char>(0x00), static_cast<char>(0x01)};
        emit(std::move(r));
      } else if (f.command && f.type != AxType::UI) {
        // Responses get no answer, so two disconnected stations cannot go on replying to each
        // other.
        sendU(AxType::DM, false, f.pf);
      }
      return;
    case LinkState::AwaitingConnection:
      // C4.2: only SABM, DISC, UA and DM count.
      if (f.type == AxType::SABM) {
        // Both sides called at once: the peer's SABM is confirmed, but the state changes only when
        // our own is answered.
        sendU(AxType::UA, false, f.pf);
      } else if (f.type == AxType::DISC) {
        // Our SABM went out with P set, so only a UA or DM with F set counts as its answer.
        sendU(AxType::DM, false, f.pf);
      } else if (f.type == AxType::UA && f.pf) {
        stopT1();
        // The numbers start from 0 again but queue_ stays, so data given while waiting goes out at
        // the next tick.
        resetVariables();
        rc_ = 0;
        state_ = LinkState::Connected;
        startT3(nowMs);
        events_.push_back(LinkEvent::Connected);
      } else if (f.type == AxType::DM && f.pf) {
        toDisconnected(LinkEvent::Refused);
      }
      return;
    case LinkState::AwaitingRelease:
      // C4.3.
      if (f.type == AxType::SABM) {
        sendU(AxType::DM, false, f.pf);
      } else if (f.type == AxType::DISC) {
        sendU(AxType::UA, false, f.pf);
      } else if ((f.type == AxType::UA || f.type == AxType::DM) && f.pf) {
        toDisconnected(LinkEvent::Released);
      } else if (f.command && f.pf && f.type != AxType::UI) {
        sendU(AxType::DM, false, true);
      }
      return;
    case LinkState::Connected:
    case LinkState::TimerRecovery:
      receiveConnected(f, nowMs);
      return;
  }
}

void SimLink::tick(int64_t nowMs) {
  pump(nowMs);
  // DISC waits until the queue is empty and all frames are confirmed. In timer recovery it waits
  // for the poll's answer too.
  if (disconnectPending_ && state_ == LinkState::Connected && queue_.empty() && va_ == vsMax_) {
    disconnectPending_ = false;
    queue_.clear();
    rc_ = 1;
    sendU(AxType::DISC, true, true);
    stopT3();
    startT1(nowMs);
    state_ = LinkState::AwaitingRelease;
  }
  if (t2At_ >= 0 && nowMs >= t2At_) {
    t2At_ = -1;
    // T2 may still be set after the link has left the connected states; no RR is sent then.
    if (ackPending_ && connected()) enquiryResponse(false);
  }
  if (t1At_ >= 0 && nowMs >= t1At_) {
    // Cleared before the switch, because the branches that go on waiting set a new deadline.
    t1At_ = -1;
    switch (state_) {
      case LinkState::AwaitingConnection:
        if (rc_ >= config_.n2) {
          toDisconnected(LinkEvent::ConnectTimedOut);
        } else {
          ++rc_;
          sendU(AxType::SABM, true, true);
          startT1(nowMs);
        }
        break;
      case LinkState::AwaitingRelease:
        if (rc_ >= config_.n2) {
          toDisconnected(LinkEvent::Released);
        } else {
          ++rc_;
          sendU(AxType::DISC, true, true);
          startT1(nowMs);
        }
        break;
      case LinkState::Connected:
        // Lost frames are not repeated blindly: a poll first asks the peer how far it has
        // received, and the answer starts the retransmission.
        rc_ = 1;
        transmitEnquiry(nowMs);
        state_ = LinkState::TimerRecovery;
        break;
      case LinkState::TimerRecovery:
        // The first poll counted as 1, so n2 = 10 means ten unanswered polls before DM is sent and
        // the link is dropped.
        if (rc_ >= config_.n2) {
          sendU(AxType::DM, false, false);
          toDisconnected(LinkEvent::RetriesExceeded);
        } else {
          ++rc_;
          transmitEnquiry(nowMs);
        }
        break;
      case LinkState::Disconnected:
        break;
    }
  }
  if (t3At_ >= 0 && nowMs >= t3At_) {
    t3At_ = -1;
    // T3 checks an idle link with the same poll as a T1 expiry, so a peer that has gone silent is
    // noticed even without traffic.
    if (state_ == LinkState::Connected && t1At_ < 0) {
      rc_ = 1;
      transmitEnquiry(nowMs);
      state_ = LinkState::TimerRecovery;
    }
  }
}

int64_t SimLink::nextDeadline() const {
  int64_t best = -1;
  auto consider = [&](int64_t t) {
    if (t >= 0 && (best < 0 || t < best)) best = t;
  };
  consider(t1At_);
  consider(t2At_);
  consider(t3At_);
  // This test must match the loop condition in pump, and the next one the DISC test in tick. If
  // they differed, work could wait for an unrelated timer, or tick could be called again and again
  // with nothing to do.
  if (connected() && !peerBusy_ && mod8(vs_ - va_) < config_.k && (vs_ != vsMax_ || !queue_.empty())) consider(0);
  if (disconnectPending_ && state_ == LinkState::Connected && queue_.empty() && va_ == vsMax_) consider(0);
  return best;
}

// Taking the frames empties out_, so the airAhead_ callback is later given only frames emitted
// since then.
std::vector<AxFrame> SimLink::takeFrames() { return std::exchange(out_, {}); }
std::string SimLink::takeData() { return std::exchange(data_, {}); }
std::vector<LinkEvent> SimLink::takeEvents() { return std::exchange(events_, {}); }

}  // namespace tncsim
