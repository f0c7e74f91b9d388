// For the transfer and call tests: a station on fakes whose files can be
// made to fail, set up for calls to IW2BSR, with a new index and helpers to
// read it (store/test_transfer.h).
#pragma once

#include <string>
#include <vector>

#include "app/station.h"
#include "app/station_select.h"
#include "app/test_call_station.h"
#include "app/test_station.h"
#include "core/test_files.h"
#include "store/message_index.h"
#include "store/pending_lists.h"
#include "store/test_transfer.h"

namespace kvt::transfer_test {

// The call on the station as the main loop leaves it once the BBS answered.
inline void startAnsweredCall(Station& s) {
  selectEntryOf(s);
  testing::records(s.call).callActive = true;
  testing::records(s.call).tncReady = true;
  testing::records(s.call).connectSent = true;
  testing::enterStep(s.call, Step::Command);
  s.wire.setReceive(ReceiveMode::On);
}

// A station on fakes with one FBB entry for IW2BSR and a new index.
struct FaultyStation : TestStation {
  FaultyStation() { setUpBsrEntry(station.config, station.schedule, station.stamps, disk); }

  // KVT.ERR lines as "error place", in order.
  std::vector<std::string> errors() const { return errorsOf(dir.read("KVT.ERR")); }
  ControlRecord control() { return controlOf(disk); }
  MessageHeader header(int n) { return headerOf(disk, n); }
  void storeMessage(int n, const std::string& type, const std::string& to, const std::string& title,
                    const std::string& text, bool deleted = false) {
    transfer_test::storeMessage(disk, n, type, to, title, text, deleted);
  }

  // The call as the main loop leaves it once the BBS answered.
  void startCall() { startAnsweredCall(station); }
};

}  // namespace kvt::transfer_test
