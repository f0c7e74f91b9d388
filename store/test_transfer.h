// For the store, transfer and composition tests: the set-up for calls to
// IW2BSR (one FBB entry, a new index) and helpers that read and fill the
// index straight on a working directory, past any failure a test set up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/stamps.h"
#include "core/test_files.h"
#include "platform/files.h"
#include "store/message_index.h"

namespace kvt::transfer_test {

inline constexpr const char* kPromptLine = "IW2BSR BBS>";
inline constexpr const char* kPromptText = "BBS>";

// The schedule of one FBB entry for IW2BSR at minute 05 of every hour,
// current.
inline void useBsrEntry(Schedule& schedule) {
  ScheduleEntry e;
  e.bbsCall = "IW2BSR  ";
  e.software = "FBB     ";
  e.callMinSec = "0500";
  e.fromHour = "00";
  e.toHour = "23";
  schedule.entries = {e};
  schedule.entryCount = 1;
  schedule.currentEntry = 1;
}

// That entry with its FBB profile and the station IK2ABC; the stamps of
// 05/03/24; a new index.
inline void setUpBsrEntry(Config& config, Schedule& schedule, Stamps& stamps, Files& dir) {
  SoftwareProfile fbb;
  fbb.name = "FBB     ";
  fbb.promptText = kPromptText;
  config.profiles = {fbb};
  config.myCall = "IK2ABC";
  useBsrEntry(schedule);
  stamps.date = "05/03/24";
  std::unique_ptr<FileWriter> out;
  if (dir.openWrite("KVT.MES", Files::Mode::Create, out) == 0) {
    out->write("\r\n");
    out->close();
  }
}

inline ControlRecord controlOf(Files& dir) {
  std::unique_ptr<RecordFile> index;
  ControlRecord c;
  if (dir.openRecords(kIndexName, index) == 0) readControl(*index, c);
  return c;
}

inline MessageHeader headerOf(Files& dir, int n) {
  std::unique_ptr<RecordFile> index;
  MessageHeader h;
  if (dir.openRecords(kIndexName, index) == 0) readHeader(*index, n, h);
  return h;
}

// A stored message as composition leaves it, without the dialogue.
inline void storeMessage(Files& dir, int n, const std::string& type, const std::string& to, const std::string& title,
                         const std::string& text, bool deleted = false) {
  std::unique_ptr<RecordFile> index;
  dir.openRecords(kIndexName, index);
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
  if (deleted) return;
  std::unique_ptr<FileWriter> out;
  if (dir.openWrite(messageFileName(n), Files::Mode::Create, out) == 0) {
    out->write(text);
    out->close();
  }
}

// A floor's kit (the store's, the desk's) with one FBB entry for IW2BSR and
// a new index, and the helpers above on its directory in memory.
template <class Kit>
struct Faulty : Kit {
  Faulty() { setUpBsrEntry(this->config, this->schedule, this->stamps, this->dir); }

  // KVT.ERR lines as "error place", in order.
  std::vector<std::string> errors() const { return errorsOf(this->dir.contents("KVT.ERR")); }
  ControlRecord control() { return controlOf(this->dir); }
  MessageHeader header(int n) { return headerOf(this->dir, n); }
  void storeMessage(int n, const std::string& type, const std::string& to, const std::string& title,
                    const std::string& text, bool deleted = false) {
    transfer_test::storeMessage(this->dir, n, type, to, title, text, deleted);
  }
};

}  // namespace kvt::transfer_test
