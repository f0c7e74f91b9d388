// The command-mode TNC a link plays when the TNC itself speaks no commands
// (a software TNC's AGW port, a KISS TNC): the front that the station talks
// to, shared by every back end. The station writes TNC commands and
// conversation text; the front answers as a TNC would ("MONITOR was ON",
// "*** CONNECTED to X", "*** retry count exceeded", "*** Busy from X",
// "*** DISCONNECTED"), gathers the conversation into packets and holds them
// while the back end takes no more. Held data goes out in full packets
// (up to the back end's largest) as the back end takes them, and its short
// rest once everything before it has gone; so a line written while nothing
// is held goes out at once, alone, and an upload goes in full packets.
//
// Commands taken: MON/MONITOR [ON|OFF], C/CONNECT call [VIA] digis,
// D/DISC/DISCONNE/DISCONNECT, K/CONV/CONVERSE; every other command is taken
// and answered with nothing. In conversation an ETX goes back to the
// command state with the link up; a CR or a full packet ends a packet.
// Pure state: bytes in, text and back-end calls out, no I/O.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvt {

class PlayedTnc {
 public:
  virtual ~PlayedTnc() = default;

  // Bytes written by the station.
  void stationBytes(std::string_view bytes);
  // What the TNC wrote for the station since the last call.
  std::string takeText();

  // Conversation data not yet handed to the back end.
  size_t heldBytes() const { return held_.size(); }
  bool monitorOn() const { return monitor_; }
  bool conversing() const { return conversing_; }
  bool connected() const { return link_ == Link::Up; }
  // True once after each loss of a link that was up (or being closed): the
  // back end's own report, which no text from the far station can imitate.
  bool takeLinkLoss() { return std::exchange(linkLost_, false); }

 protected:
  enum class Link { None, Connecting, Up, Closing };

  explicit PlayedTnc(size_t maxPacket) : maxPacket_(maxPacket) {}

  // What the back end does for the front.
  // The station switched the monitor; on: the new state.
  virtual void monitorSwitched(bool on) = 0;
  // Sets up a connection; false when the call cannot be connected (the
  // front then reports it disconnected).
  virtual bool startConnect(const std::string& peer, const std::vector<std::string>& digis) = 0;
  virtual void startDisconnect() = 0;
  // True while the back end takes another packet now.
  virtual bool hasRoom() const = 0;
  // True when nothing handed over is still on its way: only then does the
  // short rest of a backlog go (while others are in flight it waits to be
  // filled).
  virtual bool drained() const = 0;
  virtual void sendPacket(std::string data) = 0;
  // Data is held after a release (the back end may ask when it has room).
  virtual void dataWaits() {}
  // Held data was dropped with the link.
  virtual void dataDropped() {}

  // What the back end tells the front.
  // The link is up (peer: the other side as the back end knows it; empty
  // keeps the call the station connected to).
  void linkUp(const std::string& peer);
  // The link is gone; retryOut: the other side never answered. A link that
  // ends while it was being set up was refused: "Busy from" the call.
  void linkDown(bool retryOut, const std::string& from);
  // The link is gone with the TNC: "*** DISCONNECTED" (a loss, as above)
  // when a link was up or being set up, nothing otherwise.
  void linkLost();
  // Text for the station as it came (conversation, monitor lines).
  void addText(std::string_view text);
  // Hands held data to the back end while it has room.
  void release();

  void setMonitor(bool on) { monitor_ = on; }
  Link link() const { return link_; }
  const std::string& peer() const { return peer_; }

 private:
  void commandByte(char c);
  void command(std::string_view line);
  void connect(std::string_view args);
  void conversationByte(char c);
  void queuePacket();
  void dropData();
  // One of the front's own reports: always a line of its own, so that the
  // station reads it as the link's event and never as the tail of a line
  // the far station left without its end (a link lost in mid-line).
  void report(std::string_view line);

  size_t maxPacket_;
  std::string text_;
  bool lineOpen_ = false;  // the text given so far ends inside a line
  bool monitor_ = false;
  Link link_ = Link::None;
  std::string peer_;
  bool conversing_ = false;
  std::string line_;    // command being typed
  std::string packet_;  // conversation data being gathered
  std::string held_;    // whole packets' data waiting for the back end
  bool backlog_ = false;  // data was left held by the last release
  bool linkLost_ = false;
};

}  // namespace kvt
