// The simulated TNC: command state and conversation state, the monitor, the
// connect answers of the chosen scenario, a node to hop through and the BBS.
// Pure logic over bytes and milliseconds; the program's loop does the I/O.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tncsim/bbs.h"
#include "tools/tncsim/bbs_carrier.h"
#include "tools/tncsim/monitor_traffic.h"
#include "tools/tncsim/sim_device.h"
#include "tools/tncsim/sim_options.h"

namespace tncsim {

// Keeps what the station sends: DIR/messages/NNNN.txt (the send command, the
// subject, an empty line, the text) and DIR/files/NAME (the uploaded lines).
class ReceivedStore {
 public:
  explicit ReceivedStore(std::string dir) : dir_(std::move(dir)) {}
  // Returns the path written, empty when the write failed.
  std::string saveMessage(const ReceivedMessage& m);
  std::string saveFile(const std::string& name, const std::vector<std::string>& lines);

 private:
  std::string dir_;
  int nextMessage_ = 0;
};

// A file name from the station made safe: its last path component, with
// anything but letters, digits, ".", "-" and "_" replaced by "_".
std::string safeFileName(std::string_view name);

class Tnc final : public BbsCarrier {
 public:
  Tnc(const SimOptions& options, const Library& library, ReceivedStore& store, EventSink events);

  // Bytes from the station.
  void receive(std::string_view bytes, int64_t nowMs) override;
  // Fires what is due (connect answers, monitored frames, the upload gap).
  void tick(int64_t nowMs) override;
  // The next time tick has work, -1 for none.
  int64_t nextDeadline() const override;
  // Up to max bytes of pending output (line ends included).
  std::string takeOutput(size_t max, int64_t nowMs) override;
  // The program tells the TNC whether a station is on the line (monitored
  // traffic only flows to someone) and whether its own buffer is backed up.
  void setStationPresent(bool present, int64_t nowMs) override;

  bool monitorOn() const { return monitor_; }
  bool conversing() const { return converse_; }
  bool transparent() const { return transparent_; }
  bool linkUp() const { return link_ == Link::Up; }

  // BbsHost
  void bbsLine(std::string_view text) override { sendLine(text); }
  void bbsText(std::string_view text) override { out_.append(text); }
  void bbsCloses() override;
  bool outputPending() const override { return !out_.empty() || backlog_; }

 private:
  enum class Link { None, Connecting, Up };
  enum class Peer { None, Node, Bbs };
  enum class Pending { None, ConnectNode, ConnectBbs, NodeConnectBbs };

  void sendLine(std::string_view text);
  // One byte of data in conversation (to the BBS or the node).
  void dataByte(char c, int64_t nowMs);
  // Transparent mode: every byte is data; the escape is held apart.
  void transparentByte(char c, int64_t nowMs);
  void releaseEscape(int64_t nowMs);
  void commandLine(const std::string& text, int64_t nowMs);
  void nodeLine(const std::string& text, int64_t nowMs);
  void answerConnect(int64_t nowMs);
  void disconnected();
  void scheduleMonitor(int64_t nowMs);
  bool isNode(const std::string& call) const;

  // One more BBS behind the TNC: its own options (its call), state and
  // received folder.
  struct OtherBbs {
    SimOptions options;
    ReceivedStore store;
    Bbs bbs;
    OtherBbs(const SimOptions& base, const std::string& call, const Library& library, BbsHost& host);
  };
  // The BBS a connect to this call reaches: one of the others by its call,
  // else the first one.
  void reach(const std::string& call);
  const std::string& activeCall() const;

  const SimOptions& options_;
  ReceivedStore& store_;
  Bbs bbs_;
  std::vector<std::unique_ptr<OtherBbs>> others_;
  Bbs* active_ = &bbs_;
  const SimOptions* activeOptions_ = &options_;
  MonitorTraffic traffic_;

  std::string in_;  // the station's line being assembled
  bool converse_ = false;
  // Transparent mode (TRANS, or CONMODE TRANS on a connect): the TNC2's
  // escape is CMDTIME without a byte, three ETX each within CMDTIME of the
  // one before, CMDTIME without a byte; until then the ETXs are held, and
  // anything else makes them data.
  bool transparent_ = false;
  int64_t lastByteMs_ = -1000000000;
  int heldEtx_ = 0;
  int64_t lastEtxMs_ = 0;
  Link link_ = Link::None;
  Peer peer_ = Peer::None;
  Pending pending_ = Pending::None;
  int64_t pendingAt_ = -1;
  bool monitor_;
  bool present_ = false;
  int64_t nextFrameAt_ = -1;
};

}  // namespace tncsim
