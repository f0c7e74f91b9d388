#include "calls/bbs_dialogue.h"

#include <algorithm>

#include "core/error_places.h"
#include "core/journal.h"
#include "calls/call.h"
#include "core/wire.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "store/registration.h"

namespace kvt {

enum class ListNumber : int { Message, NotMessage, TooWide };
namespace {

constexpr size_t kBbsNumberWidth = 5;

}  // namespace

void Call::closeIndex() { base_.close(place::kListIndexOpen, call_.line); }

Registrar Call::registrar() {
  return Registrar(reg_, base_, files_, journal_, clock_);
}

namespace {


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

}  // namespace

// The verdict on one list line and the BBS number its read command carries.
ListNumber Call::classify(std::string_view line, std::string& number) {
  const int width = profile_ ? profile_->numberWidth : 0;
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

void Call::startList() {
  Registration& reg = reg_;
  closeIndex();
  base_.open(place::kListIndexOpen, call_.line);
  // The messages this BBS listed earlier and that are not yet read whole
  // (cut off, not stored, past the slots, or a crash) are read first.
  const std::string call = schedule_.entries.empty() ? std::string() : schedule_.current().bbsCall;
  registrar().beginReading(profile_, call, call_.line);
  reg.numberTooWideLogged = false;

  wire_.sendLine("L");
  screen_.printLine("L");
  journal_.log("L");
}

void Call::readLine(const std::string& line) {
  const ReadStep step = registrar().registerBodyLine(wire_, notices_, profile_,
                                                           promptText_, line);
  if (step == ReadStep::LastRead) endDialogue(line);
}

void Call::listLine(const std::string& line) {
  if (holdsPrompt(line, promptText_)) {
    closeIndex();
    enter(Step::Reading);
    readLine(line);
    return;
  }
  const std::string cut = line.substr(0, kListLineLimit);
  std::string number;
  const ListNumber verdict = classify(cut, number);
  Registration& reg = reg_;
  if (verdict == ListNumber::TooWide) {
    if (!reg.numberTooWideLogged) journal_.error(kErrOverflow, place::kListNumberTooWide, call_.line);
    reg.numberTooWideLogged = true;
    return;
  }
  if (verdict == ListNumber::Message) registrar().registerHeader(profile_, line, number);
}

}  // namespace kvt
