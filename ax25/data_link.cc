#include "ax25/data_link.h"

#include <algorithm>
#include <utility>

namespace kvt {
namespace {

// Bytes a frame costs on the air beyond its address, control and info
// fields: two flags and the FCS; bit stuffing adds about 1/32 to the rest.
constexpr size_t kFrameOverhead = 4;
// The round-trip estimate's bounds: T1 = 2 * SRT is kept within these.
constexpr double kMinT1 = 1.0;
constexpr double kMaxT1 = 60.0;
// A short frame held back for more data goes this long before the channel
// is estimated free, so that it joins the transmission under way.
constexpr double kJoinMargin = 0.2;

uint8_t inc(uint8_t n) { return static_cast<uint8_t>((n + 1) & 7); }
int distance(uint8_t from, uint8_t to) { return (to - from) & 7; }

bool isSupervisory(FrameKind k) {
  return k == FrameKind::RR || k == FrameKind::RNR || k == FrameKind::REJ || k == FrameKind::SREJ;
}

}  // namespace

DataLink::DataLink(Ax25Address mine, LinkParams params) : mine_(std::move(mine)), params_(params) {
  params_.k = std::clamp(params_.k, 1, 7);
  params_.paclen = std::clamp<size_t>(params_.paclen, 1, 2048);
  params_.n2 = std::clamp(params_.n2, 1, 255);
  if (!(params_.t1 > 0)) params_.t1 = 3;
  if (!(params_.t3 > 0)) params_.t3 = 180;
  params_.quietT1s = std::clamp(params_.quietT1s, 0, 100);
  if (params_.baud <= 0) params_.baud = 1200;
  if (!(params_.txDelay >= 0)) params_.txDelay = 0;
  // T2 by default: long enough for the next frame of a burst of full frames
  // to arrive, so that a burst is acknowledged once (AX.25 2.2, 6.7.1.2).
  t2_ = params_.t2 > 0 ? params_.t2 : airtime(std::max<size_t>(params_.paclen, 256) + 20) * 1.1 + params_.txDelay;
  srt_ = params_.t1 / 2;
  t1v_ = params_.t1;
  mine_.bit7 = false;
}

double DataLink::airtime(size_t bytes) const {
  const double onAir = static_cast<double>(bytes) * 33 / 32 + static_cast<double>(kFrameOverhead);
  return onAir * 8 / params_.baud;
}

// ---- Frames out -----------------------------------------------------------

Ax25Frame DataLink::makeFrame(FrameKind kind, bool command, bool pf) const {
  Ax25Frame f;
  f.dest = peer_;
  f.src = mine_;
  f.digis = via_;
  f.kind = kind;
  f.command = command;
  f.pf = pf;
  f.nr = vr_;
  return f;
}

// Hands a frame out and returns the estimated end of its transmission: the
// channel is ours once the previous estimate ends; a frame handed out while
// the channel is still busy with ours joins that transmission, otherwise it
// costs a key-up (txDelay) first.
double DataLink::emit(Ax25Frame f, double now) {
  const size_t bytes = 7 * (2 + f.digis.size()) + 1 + (f.kind == FrameKind::I || f.kind == FrameKind::UI ? 1 : 0) +
                       f.info.size();
  const double start = channelFreeAt_ > now ? channelFreeAt_ : now + params_.txDelay;
  channelFreeAt_ = start + airtime(bytes);
  // Every frame that carries N(R) acknowledges what we have taken.
  if (f.kind == FrameKind::I || isSupervisory(f.kind)) clearAck();
  out_.push_back(std::move(f));
  return channelFreeAt_;
}

void DataLink::event(LinkEvent::Kind kind, std::string data) { events_.push_back({kind, std::move(data)}); }

// A DM or UA to whoever sent `to`, back along its path (AX.25 2.2, 3.12.5).
void DataLink::reply(const Ax25Frame& to, FrameKind kind, bool pf, double now) {
  Ax25Frame f;
  f.dest = to.src;
  f.dest.bit7 = false;
  f.src = mine_;
  for (auto it = to.digis.rbegin(); it != to.digis.rend(); ++it) {
    f.digis.push_back(*it);
    f.digis.back().bit7 = false;
  }
  f.kind = kind;
  f.command = false;
  f.pf = pf;
  emit(std::move(f), now);
}

// Frames of a connection that does not exist (AX.25 2.2, 6.3.5 and C4.1):
// a DM answers every command but UI. Responses are ignored, and so is UI
// here: a UI with P set would ask for a DM (C4.1), but the station takes no
// part in connectionless traffic and stays silent to it.
void DataLink::answerStranger(const Ax25Frame& f, double now) {
  if (!f.command) return;
  switch (f.kind) {
    case FrameKind::SABM:
    case FrameKind::SABME:
    case FrameKind::DISC:
    case FrameKind::I:
    case FrameKind::RR:
    case FrameKind::RNR:
    case FrameKind::REJ:
    case FrameKind::SREJ: reply(f, FrameKind::DM, f.pf, now); break;
    default: break;
  }
}

// ---- Timers and round trips ----------------------------------------------

// T1 counts from the end of transmission of the frame it guards.
void DataLink::startT1(double onAirEnd) {
  t1At_ = onAirEnd + t1v_;
  t1StartedAt_ = onAirEnd;
  t1Stretched_ = false;
}

void DataLink::stopT1() {
  t1At_ = kNever;
  t1StartedAt_ = kNever;
  t1Stretched_ = false;
}

// T3, or sooner while the peer is expected to talk (LinkParams::quietT1s).
void DataLink::startT3(double now) {
  double wait = params_.t3;
  if (params_.quietT1s > 0) {
    const double first = params_.quietT1s * t1v_;
    const double backedOff = first * static_cast<double>(1 << std::min(quietPolls_, 6));
    wait = std::min(wait, std::min(backedOff, std::max(first, kMaxQuietPoll)));
  }
  t3At_ = now + wait;
}

// Select T1 Value (AX.25 2.2, C4.7b): with no retry outstanding the round
// trip of the frame T1 guarded feeds SRT (SRT = 7/8 SRT + 1/8 round trip)
// and T1 becomes 2 * SRT; after an expiry T1 grows by RC * 0.25 s. A round
// trip that includes a retransmission is not measured (it cannot tell which
// copy was answered).
void DataLink::selectT1(double now, bool expired) {
  if (rc_ == 0 && !expired) {
    if (t1StartedAt_ == kNever || retransmitted_ || t1Stretched_) return;
    const double roundTrip = std::max(0.0, now - t1StartedAt_);
    srt_ = srt_ * 7 / 8 + roundTrip / 8;
    t1v_ = 2 * srt_;
  } else if (expired) {
    t1v_ = rc_ * 0.25 + 2 * srt_;
  }
  t1v_ = std::clamp(t1v_, kMinT1, std::max(kMaxT1, params_.t1));
}

void DataLink::clearAck() {
  ackPending_ = false;
  receivedUnacked_ = 0;
  t2At_ = kNever;
}

// Clear Exception Conditions (AX.25 2.2, C4.7a), all but our own busy
// condition: that is the station's, set and cleared by setOwnBusy().
void DataLink::clearExceptions() {
  peerBusy_ = false;
  rejectSent_ = false;
  discardedWhileBusy_ = false;
  clearAck();
}

void DataLink::dropOutstanding() {
  for (std::string& s : sent_) std::string().swap(s);
  vs_ = va_ = vr_ = vsMax_ = 0;
  retransmitted_ = false;
}

void DataLink::toDisconnected() {
  state_ = State::Disconnected;
  quietPolls_ = 0;
  packAt_ = kNever;
  stopT1();
  t3At_ = kNever;
  clearExceptions();
  dropOutstanding();
  std::string().swap(pending_);
  layer3Initiated_ = false;
  rc_ = 0;
}

// Establish Data Link (AX.25 2.2, C4.7a): SABM with P set, T1 running.
void DataLink::establish(double now) {
  clearExceptions();
  rc_ = 0;
  t3At_ = kNever;
  startT1(emit(makeFrame(FrameKind::SABM, true, true), now));
  state_ = State::AwaitingConnection;
}

// N(R) Error Recovery (AX.25 2.2, C4.7a): the link is reset.
void DataLink::nrErrorRecovery(double now) {
  event(LinkEvent::Kind::Reset);
  establish(now);
  layer3Initiated_ = false;
}

// Transmit Enquiry (AX.25 2.2, C4.7a): RR or RNR command with P set.
void DataLink::transmitEnquiry(double now) {
  const double end = emit(makeFrame(ownBusy_ ? FrameKind::RNR : FrameKind::RR, true, true), now);
  startT1(end);
}

// Enquiry Response (AX.25 2.2, C4.7a).
void DataLink::enquiryResponse(bool f, double now) {
  emit(makeFrame(ownBusy_ ? FrameKind::RNR : FrameKind::RR, false, f), now);
}

// V(A) <= N(R) <= V(S) (AX.25 2.2, 4.4.1 and 6.4.11). The upper bound is the
// highest N(S) sent: while a retransmission is under way V(S) is behind it.
bool DataLink::nrInWindow(uint8_t nr) const { return distance(va_, nr) <= distance(va_, vsMax_); }

void DataLink::acked(uint8_t nr) {
  const bool beyondVs = distance(va_, nr) > distance(va_, vs_);  // during a retransmission
  for (uint8_t n = va_; n != nr; n = inc(n)) std::string().swap(sent_[n]);
  va_ = nr;
  if (beyondVs) vs_ = nr;
  if (va_ == vsMax_) retransmitted_ = false;
}

// Check I Frames Acknowledged (AX.25 2.2, C4.7a).
void DataLink::checkIFramesAcked(uint8_t nr, double now) {
  if (peerBusy_) {
    acked(nr);
    t3At_ = kNever;
    if (t1At_ == kNever) startT1(std::max(now, channelFreeAt_));
  } else if (nr == vsMax_) {
    selectT1(now, false);
    acked(nr);
    stopT1();
    startT3(now);
  } else if (nr != va_) {
    acked(nr);
    startT1(std::max(now, channelFreeAt_));
  }
}

// Invoke Retransmission (AX.25 2.2, C4.7a): V(S) goes back to N(R); the
// frames from there are sent again by pump().
void DataLink::invokeRetransmission(uint8_t nr) {
  if (nr != vsMax_) retransmitted_ = true;
  vs_ = nr;
}

// I frames out while the window is open and the peer not busy (AX.25 2.2,
// 6.4.1): retransmissions first, then new data. A short field goes at once
// when nothing is outstanding or the channel is free; while our frames are
// still on the air it waits for more data until just before they end, so
// that data written faster than the channel takes goes out in full frames.
void DataLink::pump(double now) {
  packAt_ = kNever;
  if (state_ != State::Connected && state_ != State::TimerRecovery) return;
  while (!peerBusy_) {
    std::string info;
    if (vs_ != vsMax_) {
      info = sent_[vs_];
    } else {
      if (distance(va_, vsMax_) >= params_.k || pending_.empty()) break;
      if (pending_.size() < params_.paclen && va_ != vsMax_ && now < channelFreeAt_ - kJoinMargin) {
        packAt_ = channelFreeAt_ - kJoinMargin;
        break;
      }
      const size_t n = std::min(pending_.size(), params_.paclen);
      info = pending_.substr(0, n);
      pending_.erase(0, n);
      sent_[vs_] = info;
      vsMax_ = inc(vsMax_);
    }
    Ax25Frame f = makeFrame(FrameKind::I, true, false);
    f.ns = vs_;
    f.info = std::move(info);
    const double end = emit(std::move(f), now);
    sentEnd_[vs_] = end;
    vs_ = inc(vs_);
    // T1 is restarted for every I frame sent (AX.25 2.2, 6.4.1), from the end
    // of its transmission: the acknowledgement of a burst follows its last
    // frame.
    if (t1At_ == kNever || end + t1v_ > t1At_) startT1(end);
    t3At_ = kNever;
  }
  // A busy peer with data waiting for it is polled at T1, not left to T3
  // (AX.25 2.2, 6.4.11 and C4.5: timer recovery while the peer is busy):
  // with T3 long, or infinite, the link would otherwise wait until the
  // peer speaks.
  if (peerBusy_ && t1At_ == kNever && queuedBytes() > 0) {
    t3At_ = kNever;
    startT1(std::max(now, channelFreeAt_));
  }
}

// A frame heard from the peer held the channel for its airtime, up to now.
// The channel is half duplex: what we had handed out and was estimated on
// the air meanwhile was in fact still waiting, so its estimate, and the T1
// counted from it, move on by that airtime.
void DataLink::heardPeer(const Ax25Frame& f, double now) {
  const double held = airtime(encodeFrame(f).size());
  const double start = now - held;
  if (channelFreeAt_ > start) {
    channelFreeAt_ += held;
    for (uint8_t n = va_; n != vsMax_; n = inc(n)) {
      if (sentEnd_[n] > start) sentEnd_[n] += held;
    }
    if (t1At_ != kNever && t1StartedAt_ > start) {
      t1At_ += held;
      t1StartedAt_ += held;
      t1Stretched_ = true;
    }
  }
}

// A REJ the peer sent before frame N(R) could have reached it: the frame is
// still on its way (or waits behind ours on the channel), and the peer will
// take it in sequence; sending it again would only repeat the window.
bool DataLink::staleReject(const Ax25Frame& f, double now) const {
  if (f.nr == vsMax_) return false;
  const double rejectSentFrom = now - airtime(encodeFrame(f).size());
  return sentEnd_[f.nr] > rejectSentFrom;
}

// ---- Requests from the station ---------------------------------------------

void DataLink::connect(const Ax25Address& peer, const std::vector<Ax25Address>& via, double now) {
  if (state_ != State::Disconnected) return;
  toDisconnected();
  peer_ = peer;
  peer_.bit7 = false;
  via_.assign(via.begin(), via.begin() + static_cast<long>(std::min(via.size(), kAx25MaxDigis)));
  for (Ax25Address& d : via_) d.bit7 = false;
  // T1 allows for the digipeaters: each repeats the frame and its answer
  // (AX.25 2.2, 6.7.1.1).
  srt_ = params_.t1 * static_cast<double>(2 * via_.size() + 1) / 2;
  t1v_ = 2 * srt_;
  establish(now);
  layer3Initiated_ = true;
}

void DataLink::disconnect(double now) {
  switch (state_) {
    case State::Disconnected: event(LinkEvent::Kind::Disconnected); return;
    case State::AwaitingRelease: return;
    case State::AwaitingConnection:
    case State::Connected:
    case State::TimerRecovery: break;
  }
  std::string().swap(pending_);
  packAt_ = kNever;
  dropOutstanding();
  clearExceptions();
  rc_ = 0;
  t3At_ = kNever;
  startT1(emit(makeFrame(FrameKind::DISC, true, true), now));
  state_ = State::AwaitingRelease;
}

void DataLink::send(std::string_view data, double now) {
  if (state_ != State::Connected && state_ != State::TimerRecovery && state_ != State::AwaitingConnection) return;
  pending_.append(data);
  pump(now);
}

// DL-FLOW-OFF and DL-FLOW-ON (AX.25 2.2, 6.4.10, C4.4a).
void DataLink::setOwnBusy(bool busy, double now) {
  if (busy == ownBusy_) return;
  ownBusy_ = busy;
  if (!connected()) return;
  if (busy) {
    emit(makeFrame(FrameKind::RNR, false, false), now);
    return;
  }
  // Busy cleared: RR, or REJ when I frames were thrown away meanwhile, as a
  // poll, so the peer resumes at once.
  const bool reject = discardedWhileBusy_;
  discardedWhileBusy_ = false;
  if (reject) rejectSent_ = true;
  const double end = emit(makeFrame(reject ? FrameKind::REJ : FrameKind::RR, true, true), now);
  if (t1At_ == kNever) {
    t3At_ = kNever;
    startT1(end);
  }
}

// ---- Frames in -------------------------------------------------------------

void DataLink::received(const Ax25Frame& f, double now) {
  if (!sameStation(f.dest, mine_)) return;
  for (const Ax25Address& d : f.digis) {
    if (!d.bit7) return;  // not yet through its path: heard on the way
  }
  const bool ours = state_ != State::Disconnected && sameStation(f.src, peer_);
  if (!ours && state_ == State::Disconnected && acceptIncoming_ && f.kind == FrameKind::SABM) {
    // AX.25 2.2, C4.1: UA, all counts from zero, connected.
    toDisconnected();
    peer_ = f.src;
    peer_.bit7 = false;
    via_.clear();
    for (auto it = f.digis.rbegin(); it != f.digis.rend(); ++it) via_.push_back(*it);
    for (Ax25Address& d : via_) d.bit7 = false;
    srt_ = params_.t1 * static_cast<double>(2 * via_.size() + 1) / 2;
    t1v_ = 2 * srt_;
    reply(f, FrameKind::UA, f.pf, now);
    state_ = State::Connected;
    startT3(now);
    if (ownBusy_) emit(makeFrame(FrameKind::RNR, false, false), now);
    event(LinkEvent::Kind::Connected);
    return;
  }
  if (!ours) {
    answerStranger(f, now);
    return;
  }
  heardPeer(f, now);
  switch (state_) {
    case State::Disconnected: break;
    case State::AwaitingConnection: inAwaitingConnection(f, now); break;
    case State::AwaitingRelease: inAwaitingRelease(f, now); break;
    case State::Connected:
    case State::TimerRecovery: inInformationTransfer(f, now); break;
  }
  // While the peer sends I frames it cannot answer ours: T1 does not run out
  // in the middle of its burst.
  if (f.kind == FrameKind::I && connected() && t1At_ != kNever && t1At_ < now + t1v_) {
    t1At_ = now + t1v_;
    t1Stretched_ = true;
  }
  pump(now);
}

// AX.25 2.2, C4.2.
void DataLink::inAwaitingConnection(const Ax25Frame& f, double now) {
  switch (f.kind) {
    case FrameKind::SABM:  // both ends called at once (6.3.6.2)
      reply(f, FrameKind::UA, f.pf, now);
      break;
    case FrameKind::SABME:
    case FrameKind::DISC: reply(f, FrameKind::DM, f.pf, now); break;
    case FrameKind::UA:
      if (!f.pf) break;  // a UA without F is not the answer to our SABM
      selectT1(now, false);
      stopT1();
      if (layer3Initiated_) event(LinkEvent::Kind::Connected);
      dropOutstanding();
      rc_ = 0;
      state_ = State::Connected;
      startT3(now);
      if (ownBusy_) emit(makeFrame(FrameKind::RNR, false, false), now);  // 6.4.10
      break;
    case FrameKind::DM:
      if (!f.pf) break;  // unsolicited (6.3.6.3), not the answer to our SABM
      event(layer3Initiated_ ? LinkEvent::Kind::Busy : LinkEvent::Kind::Disconnected);
      toDisconnected();
      break;
    default: break;  // other frames wait for the link to be set up
  }
}

// AX.25 2.2, C4.3.
void DataLink::inAwaitingRelease(const Ax25Frame& f, double now) {
  switch (f.kind) {
    case FrameKind::SABM:
    case FrameKind::SABME: reply(f, FrameKind::DM, f.pf, now); break;
    case FrameKind::DISC: reply(f, FrameKind::UA, f.pf, now); break;
    case FrameKind::UA:
    case FrameKind::DM:
      if (!f.pf) break;
      event(LinkEvent::Kind::Disconnected);
      toDisconnected();
      break;
    case FrameKind::I:
    case FrameKind::RR:
    case FrameKind::RNR:
    case FrameKind::REJ:
    case FrameKind::SREJ:
      if (f.command && f.pf) reply(f, FrameKind::DM, true, now);
      break;
    default: break;
  }
}

// AX.25 2.2, C4.4 (connected) and C4.5 (timer recovery).
void DataLink::inInformationTransfer(const Ax25Frame& f, double now) {
  switch (f.kind) {
    case FrameKind::SABM:
      // The peer resets the link (6.5): UA, all counts from zero.
      reply(f, FrameKind::UA, f.pf, now);
      clearExceptions();
      event(LinkEvent::Kind::Reset);
      dropOutstanding();
      stopT1();
      startT3(now);
      rc_ = 0;
      state_ = State::Connected;
      if (ownBusy_) emit(makeFrame(FrameKind::RNR, false, false), now);
      break;
    case FrameKind::SABME:  // modulo 128 is not offered: refused
      reply(f, FrameKind::DM, f.pf, now);
      break;
    case FrameKind::DISC:
      reply(f, FrameKind::UA, f.pf, now);
      event(LinkEvent::Kind::Disconnected);
      toDisconnected();
      break;
    case FrameKind::DM:
      event(LinkEvent::Kind::Disconnected);
      toDisconnected();
      break;
    case FrameKind::UA:    // unexpected: reset (6.5)
    case FrameKind::FRMR:  // from a version 2.0 peer: reset (6.5)
      nrErrorRecovery(now);
      break;
    case FrameKind::RR:
    case FrameKind::RNR:
    case FrameKind::REJ: supervisory(f, now); break;
    case FrameKind::I: information(f, now); break;
    // SREJ is never asked for on a version 2.0 link; XID, TEST and unknown
    // control fields are not built: discarded as invalid frames (4.4.6).
    // UI is no part of the connection.
    default: break;
  }
}

void DataLink::supervisory(const Ax25Frame& f, double now) {
  peerBusy_ = f.kind == FrameKind::RNR;
  // A station of a version before 2.0 marks neither command nor response
  // (6.1.2): its RR with P/F set is taken as the answer to our poll when one
  // is outstanding, else as a poll.
  const bool legacy = f.commandBits == CommandBits::Legacy;
  const bool final = f.pf && (!f.command || (legacy && state_ == State::TimerRecovery));
  if (state_ == State::TimerRecovery && final) {
    // The answer to our poll (6.4.11, C4.5b-c).
    selectT1(now, false);
    stopT1();
    if (!nrInWindow(f.nr)) {
      nrErrorRecovery(now);
      return;
    }
    acked(f.nr);
    rc_ = 0;
    state_ = State::Connected;
    if (vs_ == va_ && vsMax_ == va_) {
      startT3(now);
    } else {
      invokeRetransmission(f.nr);
      t3At_ = kNever;
      if (peerBusy_) startT1(std::max(now, channelFreeAt_));  // poll the busy peer again
    }
    return;
  }
  if (f.command && f.pf) enquiryResponse(true, now);  // Check Need for Response (C4.7b)
  if (!nrInWindow(f.nr)) {
    nrErrorRecovery(now);
    return;
  }
  if (state_ == State::TimerRecovery) {
    acked(f.nr);
    if (f.kind == FrameKind::REJ && vsMax_ != va_ && !staleReject(f, now)) invokeRetransmission(f.nr);
    return;
  }
  if (f.kind == FrameKind::REJ && !staleReject(f, now)) {
    // 6.4.7: everything from N(R) again.
    acked(f.nr);
    stopT1();
    t3At_ = kNever;
    if (vsMax_ == va_) {
      startT3(now);
    } else {
      invokeRetransmission(f.nr);
    }
    return;
  }
  checkIFramesAcked(f.nr, now);
}

void DataLink::information(const Ax25Frame& f, double now) {
  if (!f.command) return;  // an I response is an error (S): discarded
  quietPolls_ = 0;         // the peer talks: the next silence is news again
  if (!nrInWindow(f.nr)) {
    nrErrorRecovery(now);
    return;
  }
  if (state_ == State::TimerRecovery) {
    acked(f.nr);
  } else {
    checkIFramesAcked(f.nr, now);
  }
  if (ownBusy_) {
    // 6.4.2.2: discarded; the busy condition is repeated when asked.
    discardedWhileBusy_ = true;
    if (f.pf) emit(makeFrame(FrameKind::RNR, false, true), now);
    return;
  }
  if (f.ns == vr_) {
    vr_ = inc(vr_);
    rejectSent_ = false;
    if (f.pid == kPidNoLayer3 && !f.info.empty()) event(LinkEvent::Kind::Data, f.info);
    if (f.pf) {
      enquiryResponse(true, now);
      return;
    }
    // T2: one acknowledgement for a burst (6.7.1.2), at once when the
    // peer's window (taken as ours) is full.
    ackPending_ = true;
    ++receivedUnacked_;
    if (receivedUnacked_ >= params_.k) {
      enquiryResponse(false, now);
    } else {
      t2At_ = now + t2_;
    }
    return;
  }
  // Out of sequence (6.4.4.1): REJ once per gap; then only answer polls.
  if (rejectSent_) {
    if (f.pf) enquiryResponse(true, now);
    return;
  }
  rejectSent_ = true;
  emit(makeFrame(FrameKind::REJ, false, f.pf), now);
}

// ---- Timers ----------------------------------------------------------------

void DataLink::onT1(double now) {
  t1At_ = kNever;
  switch (state_) {
    case State::Disconnected: break;
    case State::AwaitingConnection:
      if (rc_ >= params_.n2) {
        event(LinkEvent::Kind::RetryExceeded);
        toDisconnected();
        break;
      }
      ++rc_;
      selectT1(now, true);
      startT1(emit(makeFrame(FrameKind::SABM, true, true), now));
      break;
    case State::AwaitingRelease:
      if (rc_ >= params_.n2) {
        event(LinkEvent::Kind::Disconnected);
        toDisconnected();
        break;
      }
      ++rc_;
      selectT1(now, true);
      startT1(emit(makeFrame(FrameKind::DISC, true, true), now));
      break;
    case State::Connected:
      rc_ = 1;
      selectT1(now, true);
      transmitEnquiry(now);
      state_ = State::TimerRecovery;
      break;
    case State::TimerRecovery:
      if (rc_ >= params_.n2) {
        // N2 polls unanswered (C4.5c): DM, and the link is lost.
        emit(makeFrame(FrameKind::DM, false, false), now);
        event(LinkEvent::Kind::RetryExceeded);
        toDisconnected();
        break;
      }
      ++rc_;
      selectT1(now, true);
      transmitEnquiry(now);
      break;
  }
}

void DataLink::onT2(double now) {
  t2At_ = kNever;
  if (ackPending_ && connected()) enquiryResponse(false, now);
}

// T3: the idle link is polled (AX.25 2.2, 6.7.1.3).
void DataLink::onT3(double now) {
  t3At_ = kNever;
  if (state_ != State::Connected) return;
  ++quietPolls_;
  rc_ = 1;
  transmitEnquiry(now);
  state_ = State::TimerRecovery;
}

void DataLink::tick(double now) {
  for (;;) {
    const double due = nextDeadline();
    if (due > now) break;
    if (due == packAt_) {
      packAt_ = kNever;  // pump() below sends what was held
    } else if (due == t1At_) {
      onT1(now);
    } else if (due == t2At_) {
      onT2(now);
    } else {
      onT3(now);
    }
  }
  pump(now);
}

double DataLink::nextDeadline() const { return std::min({t1At_, t2At_, t3At_, packAt_}); }

std::vector<Ax25Frame> DataLink::takeFrames() { return std::exchange(out_, {}); }
std::vector<LinkEvent> DataLink::takeEvents() { return std::exchange(events_, {}); }

bool DataLink::connected() const { return state_ == State::Connected || state_ == State::TimerRecovery; }

bool DataLink::idle() const { return state_ == State::Disconnected && out_.empty() && events_.empty(); }

size_t DataLink::queuedBytes() const {
  size_t n = pending_.size();
  for (uint8_t s = va_; s != vsMax_; s = inc(s)) n += sent_[s].size();
  return n;
}

}  // namespace kvt
