// The command-mode TNC that a link over a software TNC's AGW port plays:
// the played TNC's front (commands, conversation, status lines) over AGW
// frames. What the server sends becomes the lines a TNC would have written
// ("*** CONNECTED to X", monitor headers). Pure state: bytes and frames in,
// frames and text out, no I/O.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/agw_frame.h"
#include "tnc/played_tnc.h"

namespace kvt {

// Data frames carry at most this much: direwolf drops a client whose 'D'
// frame is longer than 2122 bytes, and a packet's usual length is 256.
inline constexpr size_t kAgwMaxPacket = 256;
// Frames handed to the server for the connection while it has sent fewer
// than this many; more of an upload waits ('Y' asks for the count).
inline constexpr uint32_t kAgwMaxOutstanding = 4;
// How often the count is asked again while data waits for it to drop.
inline constexpr double kAgwQueryInterval = 0.5;

class AgwTnc : public PlayedTnc {
 public:
  enum class Registration { Waiting, Done, Refused };

  // myCall: the call to register; radioPort: 1 = the server's first channel.
  AgwTnc(std::string myCall, int radioPort);

  // The first frames of a session: register the call, and switch the
  // server's monitoring on, as a TNC's monitor is on when it starts.
  void start();
  // One frame from the server.
  void serverFrame(const AgwFrame& frame);
  // Asks for the outstanding count again when due (monotonic seconds).
  void tick(double now);
  double nextDeadline() const { return queryDue_ ? queryAt_ : std::numeric_limits<double>::infinity(); }

  std::vector<AgwFrame> takeFrames();

  Registration registration() const { return registration_; }

 private:
  AgwFrame frame(char kind, std::string to = {}) const;
  std::string to() const { return peer().substr(0, kAgwMaxCall); }
  void ask();
  // A frame of the connection from the station called.
  bool fromPeer(const AgwFrame& f) const;
  void ignoreStranger(const AgwFrame& f);

  void monitorSwitched(bool on) override;
  bool startConnect(const std::string& peer, const std::vector<std::string>& digis) override;
  void startDisconnect() override;
  bool hasRoom() const override { return outstanding_ < kAgwMaxOutstanding; }
  bool drained() const override { return outstanding_ == 0; }
  void sendPacket(std::string data) override;
  void dataWaits() override;
  void dataDropped() override;

  std::string myCall_;
  uint8_t port_;
  Registration registration_ = Registration::Waiting;
  std::vector<AgwFrame> frames_;

  uint32_t outstanding_ = 0;  // frames the server has not yet sent, as far as known
  bool queryInFlight_ = false;
  bool answering_ = false;  // a count just came
  uint32_t sentSinceQuery_ = 0;
  bool queryDue_ = false;
  double queryAt_ = 0;
  double now_ = 0;
};

}  // namespace kvt
