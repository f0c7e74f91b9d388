// For the call's tests: a call on calls/' kit whose files can be made to
// fail, set up for calls to IW2BSR (an FBB entry) as app/faulty_station.h
// sets up the station, with a new index and helpers to read it.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "calls/test_call.h"
#include "store/test_transfer.h"
#include "store/message_index.h"

namespace kvt::call_test {

inline constexpr const char* kPromptLine = "IW2BSR BBS>";
inline constexpr const char* kPromptText = "BBS>";

// A call on the kit with one FBB entry for IW2BSR and a new index.
struct FaultyCall : CallKit {
  // The directory as the test's side sees it, past the faults.
  KitDir& disk = dir;

  FaultyCall() {
    SoftwareProfile fbb;
    fbb.name = "FBB     ";
    fbb.promptText = kPromptText;
    station.config.profiles = {fbb};
    station.config.myCall = "IK2ABC";
    ScheduleEntry e;
    e.bbsCall = "IW2BSR  ";
    e.software = "FBB     ";
    e.callMinSec = "0500";
    e.fromHour = "00";
    e.toHour = "23";
    station.schedule.entries = {e};
    station.schedule.entryCount = 1;
    station.schedule.currentEntry = 1;
    station.stamps.date = "05/03/24";
    dir.write("KVT.MES", "\r\n");
  }

  // KVT.ERR lines as "error place", in order.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    std::istringstream in(dir.read("KVT.ERR"));
    std::string line;
    while (std::getline(in, line)) {
      const size_t e = line.find(" ERRORE ");
      const size_t p = line.find(" IN RIGA ");
      if (e == std::string::npos || p == std::string::npos) continue;
      out.push_back(std::to_string(std::stoi(line.substr(e + 8))) + " " + std::to_string(std::stoi(line.substr(p + 9))));
    }
    return out;
  }

  ControlRecord control() {
    std::unique_ptr<RecordFile> index;
    ControlRecord c;
    if (disk.openRecords(kIndexName, index) == 0) readControl(*index, c);
    return c;
  }

  MessageHeader header(int n) {
    std::unique_ptr<RecordFile> index;
    MessageHeader h;
    if (disk.openRecords(kIndexName, index) == 0) readHeader(*index, n, h);
    return h;
  }

  // A stored message as composition leaves it, without the dialogue.
  void storeMessage(int n, const std::string& type, const std::string& to, const std::string& title,
                    const std::string& text, bool deleted = false, const std::string& atBbs = "@I") {
    transfer_test::storeMessage(disk, n, type, to, title, text, deleted, atBbs);
  }


  // The call as the main loop leaves it once the BBS answered.
  void startCall() {
    selectEntryOf(station);
    testing::records(station.call).callActive = true;
    testing::records(station.call).tncReady = true;
    testing::records(station.call).connectSent = true;
    testing::enterStep(station.call, Step::Command);
    station.wire.setReceive(ReceiveMode::On);
  }
};

}  // namespace kvt::call_test
