// The simulated KISS TNC (as direwolf's KISS port or a KISS TNC on a serial
// line) and the air behind it: the station's frames reach the simulated BBS
// and node, which answer over the simulator's own AX.25 link (sim_ax25.h);
// the node also repeats frames sent through it as a digipeater. Other
// stations' traffic comes as frames too. Between the station and the
// simulated stations a channel each way can lose whole frames (seeded) and
// take air time at a bit rate; with no rate, frames pass at once.
//
// Answers by scenario: the BBS with "connect ok" answers UA; "busy" and
// "failure" answer DM; "retry" and "silence" never answer, as a call nobody
// hears. Frames for other calls get no answer at all. A second station
// calling the BBS while it is in a session gets DM.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tncsim/bbs.h"
#include "tools/tncsim/bbs_carrier.h"
#include "tools/tncsim/monitor_traffic.h"
#include "tools/tncsim/sim_ax25.h"
#include "tools/tncsim/sim_device.h"
#include "tools/tncsim/sim_kiss.h"
#include "tools/tncsim/sim_options.h"
#include "tools/tncsim/tnc.h"

namespace tncsim {

// A monitored frame of MonitorTraffic ("IZ2DEF>IW2BSR,IR2UFV*: <I34>" and its
// text) as the AX.25 frame heard on the air. False for a header it cannot read.
bool monitorAxFrame(const std::vector<std::string>& lines, AxFrame& out);

class KissServer final : public BbsCarrier {
 public:
  KissServer(const SimOptions& options, Library library, ReceivedStore& store, EventSink events);

  void receive(std::string_view bytes, int64_t nowMs) override;
  void tick(int64_t nowMs) override;
  int64_t nextDeadline() const override;
  std::string takeOutput(size_t max, int64_t nowMs) override;
  void setStationPresent(bool present, int64_t nowMs) override;

  // BbsHost
  void bbsLine(std::string_view text) override;
  void bbsText(std::string_view text) override;
  void bbsCloses() override;
  void bbsTncGoes() override { bbsTncGoing_ = true; }
  bool outputPending() const override;

  bool bbsInSession() const { return bbsSession_ != nullptr; }

 private:
  struct Session {
    Session(AxAddress local, AxAddress remote, std::vector<AxAddress> via, LinkConfig config)
        : link(std::move(local), std::move(remote), std::move(via), config) {}
    SimLink link;
    bool isNode = false;
    std::string line;            // the station's line being assembled
    int64_t nodeConnectAt = -1;  // the node's answer to "C BBS" is due
  };
  struct InFlight {
    int64_t at;
    AxFrame frame;
  };
  struct Channel {
    std::deque<InFlight> frames;
    int64_t busyUntil = 0;
  };

  void toChannel(Channel& c, AxFrame f, int64_t nowMs, const char* direction);
  void hear(AxFrame f, int64_t nowMs);
  Session* sessionFor(const AxAddress& local, const AxAddress& remote);
  void serve(Session& s, int64_t nowMs);
  void lineFrom(Session& s, const std::string& text, int64_t nowMs);
  void nodeLine(Session& s, const std::string& text, int64_t nowMs);
  void nodeAnswer(Session& s, int64_t nowMs);
  void scheduleMonitor(int64_t nowMs);
  bool involvesUs(const AxFrame& f) const;
  LinkConfig linkConfig() const;

  const SimOptions& options_;
  Bbs bbs_;
  MonitorTraffic traffic_;
  std::mt19937 lossRng_;
  KissDecoder decoder_;
  AxAddress bbsAddress_, nodeAddress_;

  std::vector<std::unique_ptr<Session>> sessions_;
  Session* bbsSession_ = nullptr;  // the session the BBS talks on (direct or via the node)
  bool bbsTncGoing_ = false;       // the BBS's TNC goes once its text is acknowledged
  bool bbsTncGone_ = false;        // and then answers nothing, sends nothing
  Channel up_, down_;              // station -> air, air -> station
  std::set<std::string> stationCalls_;
  uint8_t kissPort_ = 0;  // the port of the station's frames, used for ours
  bool present_ = false;
  int64_t nowMs_ = 0;
  int64_t nextFrameAt_ = -1;
};

}  // namespace tncsim
