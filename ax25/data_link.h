// The station's side of one AX.25 connection: the data-link state machine of
// AX.25 2.2 (section 6 and the SDL of Appendix C4), modulo 8, with what the
// station answers to every other frame addressed to it.
//
// Pure state: frames and the time (monotonic seconds) go in; frames to put on
// the air, events for the station and the next deadline come out. The caller
// puts takeFrames() on the air in order, calls tick() at nextDeadline(), and
// feeds received() every decoded frame heard (the link keeps only those
// addressed to its own call).
//
// T1 counts from the estimated end of transmission of the frame it guards:
// the channel is modelled as busy until the previous frame's estimate ends,
// each transmission costing txDelay plus its bytes at `baud`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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

class DataLink {
 public:
  enum class State { Disconnected, AwaitingConnection, AwaitingRelease, Connected, TimerRecovery };

  DataLink(Ax25Address mine, LinkParams params);

  // SABM to peer via the digipeaters (in order of the path out); events
  // Connected, Busy or RetryExceeded follow. Ignored unless disconnected.
  void connect(const Ax25Address& peer, const std::vector<Ax25Address>& via, double now);
  void disconnect(double now);            // DISC, wait UA/DM (N2, T1), then Disconnected
  void send(std::string_view data, double now);  // queued; goes out in I frames <= paclen
  void setOwnBusy(bool busy, double now);        // RNR while the station cannot take more
  void received(const Ax25Frame& f, double now); // every decoded frame heard for our call
  void tick(double now);                          // timers due at or before now
  double nextDeadline() const;                    // +infinity when no timer runs
  std::vector<Ax25Frame> takeFrames();            // to put on the air, in order
  std::vector<LinkEvent> takeEvents();
  bool connected() const;
  bool idle() const;                              // disconnected, nothing pending
  size_t queuedBytes() const;                     // data not yet acknowledged

  // For tests, the fuzz target and the status display.
  State state() const { return state_; }
  uint8_t vs() const { return vs_; }
  uint8_t va() const { return va_; }
  uint8_t vr() const { return vr_; }
  double srt() const { return srt_; }
  double t1Value() const { return t1v_; }     // the current T1 period
  bool peerBusy() const { return peerBusy_; }
  const Ax25Address& peer() const { return peer_; }

 private:
  static constexpr double kNever = std::numeric_limits<double>::infinity();

  Ax25Address mine_;
  LinkParams params_;
  State state_ = State::Disconnected;
  Ax25Address peer_;
  std::vector<Ax25Address> via_;   // path out
  uint8_t vs_ = 0, va_ = 0, vr_ = 0;
  int rc_ = 0;
  bool peerBusy_ = false, ownBusy_ = false, rejectSent_ = false, ackPending_ = false;
  double srt_ = 0, t1v_ = 0;
  double t1At_ = kNever, t2At_ = kNever, t3At_ = kNever;
  double t1StartedAt_ = kNever;    // for the round trip: when the guarded frame was on the air
  bool t1Retransmitted_ = false;   // the round trip of a retransmission is not measured
  double channelFreeAt_ = 0;       // estimated end of the last transmission handed out
  std::string pending_;            // data not yet in an I frame
  std::string sent_[8];            // the info field of each outstanding N(S)
  std::vector<Ax25Frame> out_;
  std::vector<LinkEvent> events_;
};

}  // namespace kvt
