#include "calls/bbs_dialogue.h"

#include "core/error_places.h"
#include "core/logs.h"
#include "core/station.h"
#include "core/wire.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "store/registration.h"

namespace kvt {
namespace {

constexpr size_t kListLineLimit = 80;
constexpr size_t kBbsNumberWidth = 5;

void closeIndex(Station& station) {
  Registration& reg = station.reg;
  if (!reg.index) return;
  const int err = reg.index->close();
  if (err != 0) logError(station, err, place::kListIndexOpen);
  reg.index.reset();
}

}  // namespace

bool isMessageLine(std::string_view candidate) {
  if (candidate.empty()) return false;
  // The five characters go back in the read command. A control byte in the
  // forgiven first column would reach the TNC as a command of its own
  // (Ctrl-C: command mode; Ctrl-S: its output stops), so it is not forgiven.
  const auto first = static_cast<unsigned char>(candidate.front());
  if (first < 0x20 || first == 0x7f) return false;
  bool yes = true;
  const size_t last = candidate.size() - 1;
  for (size_t k = 0; k <= last; ++k) {
    const char c = candidate[k];
    if (c < '0' || c > '9') yes = false;
    // A blank before the number is forgiven; one after it is not.
    if (c == ' ' && !yes && k != last) yes = true;
    if (k > 0 && !yes) break;
  }
  return yes;
}

void startList(Station& station) {
  Registration& reg = station.reg;
  closeIndex(station);
  const int err = station.io.files.openRecords(kIndexName, reg.index);
  if (err != 0) {
    logError(station, err, place::kListIndexOpen);
    reg.index.reset();
  }
  // The messages this BBS listed earlier and that are not yet read whole
  // (cut off, not stored, past the slots, or a crash) are read first.
  const std::string call = station.schedule.entries.empty() ? std::string() : station.schedule.current().bbsCall;
  beginReading(station, call);

  sendLine(station, "L");
  station.io.screen.printLine("L");
  appendLog(station, "L");
}

void listLine(Station& station, const std::string& lineIn) {
  const std::string line = lineIn;  // lineIn may be lineBuffer itself
  if (!station.promptText.empty() && line.find(station.promptText) != std::string::npos) {
    closeIndex(station);
    station.call.step = Reading;
    registerBodyLine(station, line);
    return;
  }
  const std::string cut = line.substr(0, kListLineLimit);
  const std::string candidate = cut.substr(0, kBbsNumberWidth);
  registerHeader(station, cut, candidate, isMessageLine(candidate));
}

}  // namespace kvt
