// What every simulated TNC is to the BBS behind it, whatever it speaks to
// the station (a TNC2's text, AGW, KISS): the output waiting for the
// station, the backlog of the station's line, the event sink, and the store
// the BBS keeps what it receives in (each kept message or file an event).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tncsim/bbs.h"
#include "tools/tncsim/sim_device.h"

namespace tncsim {

class ReceivedStore;

class BbsCarrier : public SimDevice, public BbsHost {
 public:
  using EventSink = std::function<void(std::string_view)>;

  bool hasOutput() const override { return !out_.empty(); }
  void setLinkBacklog(bool backlog) override { backlog_ = backlog; }

  void bbsEvent(std::string_view text) override { events_(text); }
  void storeMessage(const ReceivedMessage& m) override;
  void storeFile(const std::string& name, const std::vector<std::string>& lines) override;

 protected:
  BbsCarrier(ReceivedStore& store, EventSink events) : keeping_(&store), events_(std::move(events)) {}

  ReceivedStore* keeping_;  // the store of the BBS in session
  EventSink events_;
  std::string out_;  // bytes for the station
  bool backlog_ = false;
};

}  // namespace tncsim
