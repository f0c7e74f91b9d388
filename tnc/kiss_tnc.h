// The command-mode TNC that a link over a KISS TNC plays: the played TNC's
// front (commands, conversation, status lines) over the station's own AX.25
// link. KISS bytes from the TNC are decoded into frames; the frames of the
// link's KISS port go to the data link and, while the monitor is on, become
// monitor lines; KISS commands and other ports are ignored. The link's
// events become the lines a TNC writes: "*** CONNECTED to X", "*** Busy from
// X" for a DM, "*** retry count exceeded" after N2 tries, "*** DISCONNECTED".
// A reset of the link under a call ends it as a lost link; frames of
// another station than the peer are left to the link and noted once.
// Pure state: bytes and the time (monotonic seconds) in, KISS bytes and text
// out, no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ax25/data_link.h"
#include "ax25/frame.h"
#include "ax25/kiss.h"
#include "tnc/played_tnc.h"

namespace kvt {

class KissTnc : public PlayedTnc {
 public:
  // mine: the station's call; kissPort: 0-15.
  KissTnc(const Ax25Address& mine, const LinkParams& params, uint8_t kissPort);

  // The monitor is on, as a TNC's is when it starts.
  void start();
  // Bytes written by the station, at now.
  void write(std::string_view bytes, double now);
  // Bytes from the TNC.
  void kissBytes(std::string_view bytes, double now);
  // The link's timers due at or before now.
  void tick(double now);
  double nextDeadline() const { return link_.nextDeadline(); }
  // The station holds more text than it has read: RNR until it reads.
  void setStationBusy(bool busy, double now);
  // The TNC is gone: a connection under way is lost ("*** DISCONNECTED"
  // and a link loss), and the link starts afresh.
  void lost();

  // KISS bytes for the TNC.
  std::string takeBytes();

  const DataLink& dataLink() const { return link_; }

 private:
  void monitorSwitched(bool) override {}
  bool startConnect(const std::string& peer, const std::vector<std::string>& digis) override;
  void startDisconnect() override { link_.disconnect(now_); }
  bool hasRoom() const override;
  // The data link packs what it is given into full frames itself, and knows
  // when a short rest should go: the front never holds one back.
  bool drained() const override { return true; }
  void sendPacket(std::string data) override { link_.send(data, now_); }

  // Runs the link's events through the front and puts its frames out.
  void settle();
  void monitor(const Ax25Frame& f);
  bool fromStranger(const Ax25Frame& f) const;

  Ax25Address mine_;
  LinkParams params_;
  uint8_t port_;
  DataLink link_;
  KissDecoder decoder_;
  size_t notTakenNoted_ = 0;
  std::string out_;
  double now_ = 0;
};

}  // namespace kvt
