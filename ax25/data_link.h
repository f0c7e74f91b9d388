// The station's side of one AX.25 connection: the data-link state machine of
// AX.25 2.2 (section 6 and the SDL of Appendix C4), modulo 8, with what the
// station answers to every other frame addressed to it.
//
// Pure state: frames and the time (monotonic seconds) go in; frames to put on
// the air, events for the station and the next deadline come out. The caller
// puts takeFrames() on the air in order, calls tick() at nextDeadline(), and
// feeds received() every decoded frame heard (the link keeps only those
// addressed to its own call). Frames of a connection that does not exist get
// a DM (F = P) when they are commands: a SABM of another station, a DISC,
// I and supervisory commands; UI frames and responses get no answer.
//
// T1 counts from the estimated end of transmission of the frame it guards:
// the channel is modelled as busy until the previous frame's estimate ends,
// each transmission costing txDelay plus its bytes at `baud` (and a frame
// heard from the peer holding it for its own airtime); T1 then adapts from
// measured round trips (AX.25 2.2, C4.7b: SRT, T1 = 2 * SRT).
//
// Left out of AX.25 2.2: SABME and modulo 128 (a SABME is refused with DM),
// SREJ, XID, TEST, segmentation; see the README.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "ax25/frame.h"

namespace kvt {

struct LinkParams {
  size_t paclen = 256;  // bytes of an information field
  int k = 4;            // frames outstanding, 1-7
  double t1 = 3;        // s: the initial T1 (and 2*SRT start value)
  int n2 = 10;          // retries
  double t2 = 0;        // s; 0 = choose from baud
  double t3 = 180;      // s: the idle poll
  // While the station expects the peer to talk (a call under way), the
  // peer quiet for this many T1 periods (T1 = 2 * SRT: a few round trips)
  // is polled as T3 would, and a dead far end is found by N2 polls instead
  // of after T3 (AX.25 2.2, 6.7.1.3 lets the link poll when it expects an
  // answer). Each poll answered with no data doubles the wait, up to
  // kMaxQuietPoll or T3; data from the peer starts it afresh. 0: T3 alone.
  int quietT1s = 0;
  int baud = 1200;      // the channel's bit rate, for airtime
  double txDelay = 0.3; // s of key-up per transmission, for airtime
};

struct LinkEvent {
  enum class Kind {
    Connected,
    Disconnected,
    Busy,           // DM to our SABM
    RetryExceeded,  // N2
    Data,
    Reset,          // FRMR or SABM while connected
  };
  Kind kind;
  std::string data;
};

// The longest wait for a quiet peer when LinkParams::quietT1s is set.
inline constexpr double kMaxQuietPoll = 60;

class DataLink {
 public:
  enum class State { Disconnected, AwaitingConnection, AwaitingRelease, Connected, TimerRecovery };

  DataLink(Ax25Address mine, LinkParams params);

  // SABM to peer via the digipeaters (in the order of the path out). One
  // event follows: Connected (UA), Busy (DM: refused) or RetryExceeded (N2
  // SABMs unanswered); after Busy or RetryExceeded the link is disconnected
  // (no Disconnected event). Ignored unless disconnected.
  void connect(const Ax25Address& peer, const std::vector<Ax25Address>& via, double now);
  // DISC, wait UA/DM (N2, T1), then Disconnected. Data not yet acknowledged
  // is discarded (AX.25 2.2, C4.4: DL-DISCONNECT discards the I frame queue):
  // wait for queuedBytes() == 0 first for a clean end. Disconnected at once
  // when there is no connection.
  void disconnect(double now);
  // Queued; goes out in I frames <= paclen while the window k is open. A
  // write that finds nothing outstanding, or the channel free, goes at once;
  // a short rest written while our frames are still on the air waits for
  // more data until just before they end, so fast writers fill whole
  // frames; what waits for the window goes in full frames when it opens.
  // Ignored when there is no connection (nor one being set up).
  void send(std::string_view data, double now);
  // RNR while the station cannot take more. The condition is the station's:
  // it holds across connections and resets until cleared here.
  void setOwnBusy(bool busy, double now);
  // Whether a SABM heard while disconnected is answered UA (a Connected event
  // follows) instead of DM. Off by default: the station only calls.
  void setAcceptIncoming(bool accept) { acceptIncoming_ = accept; }
  // Every decoded frame heard: the link keeps those addressed to its own call
  // that have been through all their digipeaters. Events: Data (in order,
  // information of I frames with PID F0 only), Disconnected (the peer's DISC
  // or DM), Reset (the peer's SABM while connected, our reset after an FRMR,
  // an unexpected UA or an N(R) error; data outstanding is lost),
  // RetryExceeded (N2 polls unanswered: disconnected).
  void received(const Ax25Frame& f, double now);
  void tick(double now);                          // timers due at or before now
  double nextDeadline() const;                    // +infinity when no timer runs
  std::vector<Ax25Frame> takeFrames();            // to put on the air, in order
  std::vector<LinkEvent> takeEvents();
  bool connected() const;                         // Connected or TimerRecovery
  bool idle() const;                              // disconnected, nothing pending
  size_t queuedBytes() const;                     // data not yet acknowledged

  // For tests, the fuzz target and the status display.
  State state() const { return state_; }
  uint8_t vs() const { return vs_; }
  uint8_t va() const { return va_; }
  uint8_t vr() const { return vr_; }
  uint8_t vsSent() const { return vsMax_; }  // one past the highest N(S) sent
  int retries() const { return rc_; }
  double srt() const { return srt_; }
  double t1Value() const { return t1v_; }     // the current T1 period
  double t1Deadline() const { return t1At_; }
  double t2Value() const { return t2_; }
  bool peerBusy() const { return peerBusy_; }
  bool ownBusy() const { return ownBusy_; }
  const Ax25Address& peer() const { return peer_; }  // kept after the connection ends
  // The end of the last transmission handed out, as estimated.
  double channelFreeAt() const { return channelFreeAt_; }
  // How long a frame of this many bytes (no FCS) takes on the air.
  double airtime(size_t bytes) const;

 private:
  static constexpr double kNever = std::numeric_limits<double>::infinity();

  Ax25Frame makeFrame(FrameKind kind, bool command, bool pf) const;
  double emit(Ax25Frame f, double now);
  void event(LinkEvent::Kind kind, std::string data = {});
  void reply(const Ax25Frame& to, FrameKind kind, bool pf, double now);
  void answerStranger(const Ax25Frame& f, double now);
  void heardPeer(const Ax25Frame& f, double now);
  bool staleReject(const Ax25Frame& f, double now) const;

  void startT1(double onAirEnd);
  void stopT1();
  void startT3(double now);
  void selectT1(double now, bool expired);
  void acked(uint8_t nr);
  void clearExceptions();
  void clearAck();
  void dropOutstanding();
  void toDisconnected();
  void establish(double now);
  void nrErrorRecovery(double now);
  void transmitEnquiry(double now);
  void enquiryResponse(bool f, double now);
  void checkIFramesAcked(uint8_t nr, double now);
  void invokeRetransmission(uint8_t nr);
  bool nrInWindow(uint8_t nr) const;
  void pump(double now);

  void inAwaitingConnection(const Ax25Frame& f, double now);
  void inAwaitingRelease(const Ax25Frame& f, double now);
  void inInformationTransfer(const Ax25Frame& f, double now);
  void supervisory(const Ax25Frame& f, double now);
  void information(const Ax25Frame& f, double now);
  void onT1(double now);
  void onT2(double now);
  void onT3(double now);

  Ax25Address mine_;
  LinkParams params_;
  double t2_ = 0;                  // the T2 period in use
  State state_ = State::Disconnected;
  Ax25Address peer_;
  std::vector<Ax25Address> via_;   // path out
  uint8_t vs_ = 0, va_ = 0, vr_ = 0;
  uint8_t vsMax_ = 0;              // one past the highest N(S) sent (V(S) before a retransmission)
  int rc_ = 0;
  int receivedUnacked_ = 0;        // I frames taken since our last N(R)
  bool layer3Initiated_ = false;
  bool acceptIncoming_ = false;
  bool peerBusy_ = false, ownBusy_ = false, rejectSent_ = false, ackPending_ = false;
  bool discardedWhileBusy_ = false;
  double srt_ = 0, t1v_ = 0;
  double t1At_ = kNever, t2At_ = kNever, t3At_ = kNever;
  int quietPolls_ = 0;             // idle polls answered since the peer last sent data
  double packAt_ = kNever;         // when a short frame held back goes anyway
  double t1StartedAt_ = kNever;    // the estimated end of air of the frame T1 guards
  bool retransmitted_ = false;     // a frame outstanding went twice: no round trip from it
  bool t1Stretched_ = false;       // T1 moved for the peer's transmissions: no round trip either
  double channelFreeAt_ = 0;       // estimated end of the last transmission handed out
  std::string pending_;            // data not yet in an I frame
  std::string sent_[8];            // the info field of each outstanding N(S)
  double sentEnd_[8] = {};         // the estimated end of its last transmission
  std::vector<Ax25Frame> out_;
  std::vector<LinkEvent> events_;
};

}  // namespace kvt
