// For the store, transfer and composition tests: a station on fakes whose
// files can be made to fail, set up for calls to IW2BSR, with a new index
// and helpers to read it.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/station.h"
#include "app/station_select.h"
#include "app/test_station.h"
#include "store/message_index.h"
#include "store/pending_lists.h"
#include "app/test_call_station.h"

namespace kvt::transfer_test {

inline constexpr const char* kPromptLine = "IW2BSR BBS>";
inline constexpr const char* kPromptText = "BBS>";

// A station on fakes with one FBB entry for IW2BSR and a new index.
struct FaultyStation : TestStation {
  FaultyStation() {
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
                    const std::string& text, bool deleted = false) {
    std::unique_ptr<RecordFile> index;
    disk.openRecords(kIndexName, index);
    MessageHeader h;
    h.status = deleted ? "D" : " ";
    h.type = type;
    h.from = "IK2ABC";
    h.to = to;
    h.atBbs = "@I";
    h.title = title;
    h.number = static_cast<float>(n);
    writeHeader(*index, n, h);
    ControlRecord c;
    readControl(*index, c);
    if (c.number < static_cast<float>(n)) {
      c.number = static_cast<float>(n);
      writeControl(*index, c);
    }
    if (!deleted) dir.write(messageFileName(n), text);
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

}  // namespace kvt::transfer_test
