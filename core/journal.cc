#include "core/journal.h"

#include <cstring>

#include "core/error_places.h"
#include "core/text.h"
#include "platform/files.h"

namespace kvt {

namespace {

// A log line assembled on the stack: a line is logged for nearly every line
// a call receives, and a heap string per line cost more than the write. A
// line too long for the buffer goes on in a string.
class LogLine {
 public:
  void add(std::string_view text) {
    if (text.empty()) return;  // an empty view may have no data at all
    if (!spilled_ && used_ + text.size() > sizeof buffer_) {
      spill_.assign(buffer_, used_);
      spilled_ = true;
    }
    if (spilled_) {
      spill_ += text;
    } else {
      std::memcpy(buffer_ + used_, text.data(), text.size());
      used_ += text.size();
    }
  }
  std::string_view text() const { return spilled_ ? std::string_view(spill_) : std::string_view(buffer_, used_); }

 private:
  char buffer_[512];
  size_t used_ = 0;
  bool spilled_ = false;
  std::string spill_;
};

// Text from outside (a BBS, a TNC server, a damaged file) reaches the logs
// without control bytes: each is written in caret notation ("^[" for ESC,
// "^?" for DEL), so neither a terminal that shows the log nor a tool that
// reads it line by line is steered by them.
template <typename Line>
void addPrintable(Line& line, std::string_view text) {
  auto isControl = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  };
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isControl(text[i])) continue;
    line.add(text.substr(from, i - from));
    const auto u = static_cast<unsigned char>(text[i]);
    const char caret[2] = {'^', u == 0x7f ? '?' : static_cast<char>(u + 0x40)};
    line.add(std::string_view(caret, 2));
    from = i + 1;
  }
  line.add(text.substr(from));
}

template <typename Line>
void composeErrorLine(std::string_view date, const WallTime& now, int err, int place, std::string_view received,
                      std::string_view about, Line& line) {
  line.add(date);
  line.add(" ");
  line.add(timeOfDayText(now));
  line.add(" ERRORE ");
  line.add(numberChars(err, true).view());
  line.add(" IN RIGA ");
  line.add(numberChars(place, true).view());
  line.add(" ");
  addPrintable(line, received);
  line.add(numberChars(static_cast<long long>(received.size()), true).view());
  // After the fixed fields (the length's field ends with its blank), so a
  // reader of the old lines reads these the same.
  line.add(about);
}

struct StringLine {
  std::string& out;
  void add(std::string_view text) { out += text; }
};

}  // namespace

void Journal::log(std::string_view text) {
  LogLine line;
  line.add(stamps_.date);
  line.add(" ");
  line.add(timeOfDayText(clock_.now()));
  line.add(" ");
  // One final CR of the text is dropped; any other control byte is shown.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  addPrintable(line, text);
  // The line and its end in one write, as writeLine makes it; the file
  // opened and closed around it.
  line.add("\r\n");
  const int err = files_.append("KVT.LOG", line.text());
  if (err != 0) error(err, place::kAppendLog, {});
}

std::string Journal::errorLine(int err, int place, std::string_view received, std::string_view about) const {
  std::string text;
  StringLine line{text};
  composeErrorLine(stamps_.date, clock_.now(), err, place, received, about, line);
  return text;
}

void Journal::error(int err, int place, std::string_view received, std::string_view about) {
  // A failure to write KVT.ERR itself has nowhere left to go: it is dropped,
  // so the handler can never loop on its own failure.
  LogLine line;
  composeErrorLine(stamps_.date, clock_.now(), err, place, received, about, line);
  line.add("\r\n");
  const int failed = files_.append("KVT.ERR", line.text());
  if (failed != 0 && !broken_) {
    broken_ = true;
    notices_.errorLog = "KVT.ERR non scrivibile: gli errori non vengono registrati";
    showNotices(screen_, notices_);
  }
}

}  // namespace kvt
