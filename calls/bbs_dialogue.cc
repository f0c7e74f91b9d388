#include "calls/bbs_dialogue.h"

#include <algorithm>

#include "calls/dialogue_end.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/station.h"
#include "core/wire.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "store/registration.h"

namespace kvt {
namespace {

constexpr size_t kBbsNumberWidth = 5;

void closeIndex(Station& station) { station.messageBase.close(place::kListIndexOpen, station.call.line); }

Registrar registrar(Station& station) {
  return Registrar(station.reg, station.messageBase, station.io.files, station.journal, station.io.clock);
}

enum class ListNumber { Message, NotMessage, TooWide };

// The number of a list line in the columns 1 to width: digits with blanks
// before or after them, then a blank or the end of the line.
ListNumber numberInColumns(std::string_view line, size_t width, std::string& digits) {
  const std::string_view field = line.substr(0, std::min(width, line.size()));
  const size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return ListNumber::NotMessage;
  size_t end = first;
  while (end < field.size() && field[end] >= '0' && field[end] <= '9') ++end;
  if (end == first) return ListNumber::NotMessage;
  if (field.find_first_not_of(' ', end) != std::string_view::npos) return ListNumber::NotMessage;
  if (line.size() > width && line[width] != ' ') {
    // Digits that run on past the field are a longer number cut short.
    const bool runsOn = end == width && line[width] >= '0' && line[width] <= '9';
    return runsOn ? ListNumber::TooWide : ListNumber::NotMessage;
  }
  digits = std::string(field.substr(first, end - first));
  return ListNumber::Message;
}

// The verdict on one list line and the BBS number its read command carries.
ListNumber classify(const Station& station, std::string_view line, std::string& number) {
  const int width = station.profile ? station.profile->numberWidth : 0;
  if (width > 0) return numberInColumns(line, static_cast<size_t>(width), number);
  number = std::string(line.substr(0, std::min(kBbsNumberWidth, line.size())));
  if (!isMessageLine(number)) return ListNumber::NotMessage;
  // A digit in the sixth column: the five taken are part of a longer number,
  // and reading them would fetch some other message.
  if (line.size() > kBbsNumberWidth && line[kBbsNumberWidth] >= '0' && line[kBbsNumberWidth] <= '9') {
    return ListNumber::TooWide;
  }
  return ListNumber::Message;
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
  station.messageBase.open(place::kListIndexOpen, station.call.line);
  // The messages this BBS listed earlier and that are not yet read whole
  // (cut off, not stored, past the slots, or a crash) are read first.
  const std::string call = station.schedule.entries.empty() ? std::string() : station.schedule.current().bbsCall;
  registrar(station).beginReading(station.profile, call, station.call.line);
  reg.numberTooWideLogged = false;

  station.wire.sendLine("L");
  station.io.screen.printLine("L");
  station.journal.log("L");
}

void readLine(Station& station, const std::string& line) {
  const ReadStep step = registrar(station).registerBodyLine(station.wire, station.notices, station.profile,
                                                           station.promptText, line);
  if (step == ReadStep::LastRead) endDialogue(station, line);
}

void listLine(Station& station, const std::string& line) {
  if (holdsPrompt(line, station.promptText)) {
    closeIndex(station);
    station.call.step = Reading;
    readLine(station, line);
    return;
  }
  const std::string cut = line.substr(0, kListLineLimit);
  std::string number;
  const ListNumber verdict = classify(station, cut, number);
  Registration& reg = station.reg;
  if (verdict == ListNumber::TooWide) {
    if (!reg.numberTooWideLogged) station.journal.error(kErrOverflow, place::kListNumberTooWide, station.call.line);
    reg.numberTooWideLogged = true;
    return;
  }
  if (verdict == ListNumber::Message) registrar(station).registerHeader(station.profile, line, number);
}

}  // namespace kvt
