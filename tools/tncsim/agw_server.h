// The simulated software TNC: direwolf's side of the AGW protocol as the
// station meets it. Registration, the monitor toggle and monitored frames
// in direwolf's texts, connects answered with direwolf's notices (the BBS
// or the node behind them), RETRYOUT for a call nobody answers, data both
// ways, the outstanding-frames count, and a server with no client place
// left that accepts the connection and never answers. When the BBS's TNC
// goes (--loss tnc-gone) the server's own link finds it as direwolf's does:
// its idle poll after T3 (at once T1 when the station sends something),
// N2 polls unanswered, then RETRYOUT in the 'd' frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tncsim/bbs.h"
#include "tools/tncsim/bbs_carrier.h"
#include "tools/tncsim/monitor_traffic.h"
#include "tools/tncsim/sim_device.h"
#include "tools/tncsim/sim_options.h"
#include "tools/tncsim/tnc.h"

namespace tncsim {

struct AgwPacket {
  uint8_t port = 0;
  char kind = 0;
  uint8_t pid = 0;
  std::string from, to, data;
};

std::string encodeAgw(const AgwPacket& p);

// A monitor line of a hardware TNC ("IW2ABC>IW2BSR,IR2UFV*: <I34>") and its
// information as direwolf describes the frame: the frame kind ('I', 'S',
// 'U') and the text " 1:Fm IW2ABC To IW2BSR Via IR2UFV* <I S3 R4 ...>[hh:mm:ss]" CR
// information CR NUL. Kind 0 when the line is no header.
AgwPacket direwolfMonitorFrame(const std::string& header, const std::string& info, const std::string& clock);

class AgwServer final : public BbsCarrier {
 public:
  AgwServer(const SimOptions& options, Library library, ReceivedStore& store, EventSink events);

  void receive(std::string_view bytes, int64_t nowMs) override;
  void tick(int64_t nowMs) override;
  int64_t nextDeadline() const override;
  std::string takeOutput(size_t max, int64_t nowMs) override;
  void setStationPresent(bool present, int64_t nowMs) override;

  // BbsHost
  void bbsLine(std::string_view text) override;
  void bbsText(std::string_view text) override;
  void bbsBytes(std::string_view text) override;
  void bbsCloses() override;
  void bbsTncGoes() override;
  bool outputPending() const override { return !out_.empty() || backlog_; }

  // Clock text for monitor frames; the tests set a fixed one.
  std::function<std::string()> clockText;

 private:
  enum class Link { None, Connecting, Up };
  enum class Peer { None, Node, Bbs };
  enum class Pending { None, Answer, RetryOut, NodeConnect };

  void frame(const AgwPacket& p, int64_t nowMs);
  void send(char kind, const std::string& from, const std::string& to, const std::string& data, uint8_t pid = 0);
  void data(const std::string& bytes, int64_t nowMs);
  void nodeLine(const std::string& text, int64_t nowMs);
  void answerConnect(int64_t nowMs);
  void linkDown(const std::string& text);
  void scheduleMonitor(int64_t nowMs);
  int64_t onAir(int64_t nowMs);

  const SimOptions& options_;
  Bbs bbs_;
  MonitorTraffic traffic_;

  std::string in_;   // bytes of a frame being received
  std::string line_;  // conversation line being assembled
  std::string myCall_;
  bool registered_ = false;
  bool monitor_ = false;
  bool present_ = false;
  Link link_ = Link::None;
  Peer peer_ = Peer::None;
  std::string peerCall_;
  Pending pending_ = Pending::None;
  int64_t pendingAt_ = -1;
  int64_t nextFrameAt_ = -1;
  std::vector<int64_t> air_;  // when each outstanding frame will have gone out
  bool dead_ = false;  // a client stream that is no AGW: served no more
  int64_t nowMs_ = 0;
  // The BBS's TNC is gone: nothing answers the server's link, which gives
  // up at retryOutAt_ (-1: no link to lose).
  bool bbsTncGone_ = false;
  int64_t retryOutAt_ = -1;
};

}  // namespace tncsim
