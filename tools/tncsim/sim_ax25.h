// The simulator's own AX.25 2.0 link layer (modulo 8), written from the AX.25
// 2.2 document, for the simulated stations behind the KISS TNC. Pure state:
// frames and the time in, frames, received data, events and the next
// deadline out; no I/O.
//
// Frame format (AX.25 2.2, 3.12 and 4.2; no flags or FCS, as KISS carries
// frames): destination, source and up to 8 repeater addresses of 7 octets
// each (6 call sign characters shifted left one bit, space padded; then the
// SSID octet CRRSSSSE: C = command/response bit on destination and source, H
// = has-been-repeated on a repeater, R reserved (sent as 1), E = 1 on the last
// address octet); one control octet; a PID octet on I and UI frames; the
// information field.  A command has C = 1 on the destination and 0 on the
// source, a response the other way round (6.1.2).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tncsim {

struct AxAddress {
  std::string call;  // upper case letters and digits, 1-6
  uint8_t ssid = 0;
  bool flag = false;  // repeaters: H (has been repeated); others: unused here
  bool operator==(const AxAddress& o) const { return call == o.call && ssid == o.ssid; }
};

// "IW2BSR-7" -> {IW2BSR, 7}; false for a call the address field cannot hold.
bool parseAxAddress(std::string_view text, AxAddress& out);
std::string axAddressText(const AxAddress& a);  // "IW2BSR-7", "IW2BSR" for SSID 0

enum class AxType : uint8_t { I, RR, RNR, REJ, SREJ, SABM, SABME, DISC, DM, UA, FRMR, UI, XID, TEST, Unknown };

struct AxFrame {
  AxAddress dest, src;
  std::vector<AxAddress> digis;
  bool command = true;
  AxType type = AxType::UI;
  uint8_t ns = 0, nr = 0;
  bool pf = false;
  uint8_t pid = 0xF0;
  uint8_t control = 0;  // as received (decode only)
  std::string info;
};

std::string encodeAxFrame(const AxFrame& f);
// False for an address field that is short, unterminated, holds more than 8
// repeaters or a character outside A-Z 0-9; an I or UI frame without PID; an
// S frame or a SABM/DISC/UA/DM with an information field.
bool decodeAxFrame(std::string_view bytes, AxFrame& out);

// "I03 C P", "RR1 R F", "SABM C P", "UA R F", "UI C": type, N(S) N(R) where the
// frame has them, command or response, P or F when set.
std::string axControlText(const AxFrame& f);
// "IW2ABC>IW2BSR,IR2UFV*: <I03 C P>" for the event log.
std::string axFrameText(const AxFrame& f);

enum class LinkState { Disconnected, AwaitingConnection, AwaitingRelease, Connected, TimerRecovery };

enum class LinkEvent {
  Connected,        // UA sent to a SABM (also a reset by the peer), or our SABM answered
  Refused,          // DM to our SABM
  ConnectTimedOut,  // N2 SABMs unanswered
  Disconnected,     // DISC or DM from the peer
  Released,         // our DISC answered (or N2 DISCs unanswered)
  RetriesExceeded,  // N2 polls unanswered: the link is given up (DM sent)
};

struct LinkConfig {
  int64_t t1Ms = 3000;     // acknowledgement timer
  int64_t t2Ms = 100;      // acknowledgement delay after an I frame
  int64_t t3Ms = 180000;   // idle poll
  int n2 = 10;             // transmissions of a SABM, DISC or poll
  int k = 4;               // I frames outstanding, 1-7
  size_t n1 = 256;         // bytes in an information field
};

// One connection between a local and a remote station. The T1 timer, AX.25
// 2.2 6.7.1.1, counts from when the frame is on the air: airAhead, when set,
// tells how many ms it takes until the frames given (sent by the link and not
// yet taken) have gone out behind what is already queued, and T1 starts that
// much later; T1 started by a burst of I frames counts from the end of its
// last frame. T1 is fixed (no round-trip smoothing).
//
// Left out, on purpose: SABME/modulo 128, XID, SREJ, segmentation, the own
// receiver busy condition (this side always takes what it is given). A SABME
// or XID is answered with FRMR as a 2.0 station does, so that a 2.2 peer falls
// back to SABM. After the F=1 answer to a poll in timer recovery the link
// retransmits and is back in the connected state with T1 running (AX.25 2.0's
// "resume with I frame transmission"), instead of staying in timer recovery
// until another poll.
class SimLink {
 public:
  SimLink(AxAddress local, AxAddress remote, std::vector<AxAddress> via, LinkConfig config);

  // Whether a SABM in the disconnected state is answered UA (else DM).
  void setAccepting(bool accepting) { accepting_ = accepting; }
  void setAirAhead(std::function<int64_t(const std::vector<AxFrame>&)> f) { airAhead_ = std::move(f); }

  void connect(int64_t nowMs);
  // DISC once everything queued has been acknowledged.
  void disconnect(int64_t nowMs);
  // Data for the peer; packed into information fields of up to N1 bytes as
  // the window opens (at the next tick).
  void send(std::string_view data);
  // A frame addressed from remote to local.
  void receive(const AxFrame& f, int64_t nowMs);
  void tick(int64_t nowMs);
  // The next time tick has work (0 = now), -1 for none.
  int64_t nextDeadline() const;

  std::vector<AxFrame> takeFrames();
  std::string takeData();
  std::vector<LinkEvent> takeEvents();

  LinkState state() const { return state_; }
  bool connected() const { return state_ == LinkState::Connected || state_ == LinkState::TimerRecovery; }
  uint8_t vs() const { return vs_; }
  uint8_t va() const { return va_; }
  uint8_t vr() const { return vr_; }
  bool peerBusy() const { return peerBusy_; }
  // Bytes not yet acknowledged by the peer (queued or in flight).
  size_t pendingBytes() const;
  const AxAddress& local() const { return local_; }
  const AxAddress& remote() const { return remote_; }

 private:
  AxFrame make(AxType type, bool command, bool pf) const;
  void emit(AxFrame f) { out_.push_back(std::move(f)); }
  void sendU(AxType type, bool command, bool pf) { emit(make(type, command, pf)); }
  void sendS(AxType type, bool command, bool pf);
  void enquiryResponse(bool f);
  void transmitEnquiry(int64_t nowMs);
  void establish(int64_t nowMs);
  void resetVariables();
  void clearAll();
  void toDisconnected(LinkEvent e);
  void pump(int64_t nowMs);
  bool nrValid(uint8_t nr) const;
  void checkIAcknowledged(uint8_t nr, int64_t nowMs);
  void acknowledge(uint8_t nr);
  void retransmitFrom(uint8_t nr, int64_t nowMs);
  void onInformation(const AxFrame& f, int64_t nowMs);
  void onSupervisory(const AxFrame& f, int64_t nowMs);
  void receiveConnected(const AxFrame& f, int64_t nowMs);
  void startT1(int64_t nowMs);
  void stopT1() { t1At_ = -1; }
  void startT3(int64_t nowMs) { t3At_ = nowMs + config_.t3Ms; }
  void stopT3() { t3At_ = -1; }

  AxAddress local_, remote_;
  std::vector<AxAddress> via_;
  LinkConfig config_;
  bool accepting_ = true;
  std::function<int64_t(const std::vector<AxFrame>&)> airAhead_;

  LinkState state_ = LinkState::Disconnected;
  uint8_t vs_ = 0, va_ = 0, vr_ = 0;
  uint8_t vsMax_ = 0;  // next new N(S); V(S) is below it while retransmitting
  int rc_ = 0;
  bool peerBusy_ = false, rejectException_ = false, ackPending_ = false;
  bool disconnectPending_ = false;
  int64_t t1At_ = -1, t2At_ = -1, t3At_ = -1;
  std::string sent_[8];     // information field of each N(S) in flight
  std::string queue_;       // data not yet in an I frame

  std::vector<AxFrame> out_;
  std::string data_;
  std::vector<LinkEvent> events_;
};

}  // namespace tncsim
