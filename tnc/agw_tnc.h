// The command-mode TNC that a link over a software TNC's AGW port plays.
// The station writes TNC commands and conversation text; this turns them
// into AGW frames, and turns what the server sends into the lines a TNC
// would have written ("*** CONNECTED to X", "MONITOR was ON", monitor
// headers). Pure state: bytes and frames in, frames and text out, no I/O.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/agw_frame.h"

namespace kvt {

// Data frames carry at most this much: direwolf drops a client whose 'D'
// frame is longer than 2122 bytes, and a packet's usual length is 256.
inline constexpr size_t kAgwMaxPacket = 256;
// Frames handed to the server for the connection while it has sent fewer
// than this many; more of an upload waits ('Y' asks for the count).
inline constexpr uint32_t kAgwMaxOutstanding = 4;
// How often the count is asked again while data waits for it to drop.
inline constexpr double kAgwQueryInterval = 0.5;

class AgwTnc {
 public:
  enum class Registration { Waiting, Done, Refused };

  // myCall: the call to register; radioPort: 1 = the server's first channel.
  AgwTnc(std::string myCall, int radioPort);

  // The first frames of a session: register the call, and switch the
  // server's monitoring on, as a TNC's monitor is on when it starts.
  void start();
  // Bytes written by the station.
  void stationBytes(std::string_view bytes);
  // One frame from the server.
  void serverFrame(const AgwFrame& frame);
  // Asks for the outstanding count again when due (monotonic seconds).
  void tick(double now);
  double nextDeadline() const { return queryDue_ ? queryAt_ : std::numeric_limits<double>::infinity(); }

  std::vector<AgwFrame> takeFrames();
  std::string takeText();

  Registration registration() const { return registration_; }
  // Conversation data not yet handed to the server.
  size_t heldBytes() const { return heldBytes_; }
  bool monitorOn() const { return monitor_; }
  bool conversing() const { return conversing_; }
  bool connected() const { return link_ == Link::Up; }
  // True once after each disconnect the server reported for an up link.
  bool takeLinkLoss() {
    const bool lost = linkLost_;
    linkLost_ = false;
    return lost;
  }

 private:
  enum class Link { None, Connecting, Up, Closing };

  AgwFrame frame(char kind, std::string to = {}) const;
  void commandByte(char c);
  void command(std::string_view line);
  void connect(std::string_view args);
  void conversationByte(char c);
  void queuePacket();
  void release(bool mayAskNow);
  void disconnected(const AgwFrame& f);
  void dropData();

  std::string myCall_;
  uint8_t port_;
  Registration registration_ = Registration::Waiting;
  std::vector<AgwFrame> frames_;
  std::string text_;

  bool monitor_ = false;
  Link link_ = Link::None;
  std::string peer_;
  bool conversing_ = false;
  std::string line_;    // command being typed
  std::string packet_;  // conversation data being gathered

  std::deque<std::string> held_;  // packets waiting for the server
  size_t heldBytes_ = 0;
  uint32_t outstanding_ = 0;  // frames the server has not yet sent, as far as known
  bool queryInFlight_ = false;
  uint32_t sentSinceQuery_ = 0;
  bool queryDue_ = false;
  double queryAt_ = 0;
  double now_ = 0;
  bool linkLost_ = false;
};

}  // namespace kvt
