#include "core/logs.h"

#include <cstring>

#include "core/error_places.h"
#include "core/notices.h"
#include "core/station.h"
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
void composeErrorLine(const Station& station, int err, int place, Line& line) {
  line.add(station.loop.dateStamp);
  line.add(" ");
  line.add(timeOfDayText(station.io.clock.now()));
  line.add(" ERRORE ");
  line.add(numberChars(err, true).view());
  line.add(" IN RIGA ");
  line.add(numberChars(place, true).view());
  line.add(" ");
  addPrintable(line, station.lineBuffer);
  line.add(numberChars(static_cast<long long>(station.lineBuffer.size()), true).view());
}

struct StringLine {
  std::string& out;
  void add(std::string_view text) { out += text; }
};

}  // namespace

void appendLog(Station& station, std::string_view text) {
  LogLine line;
  line.add(station.loop.dateStamp);
  line.add(" ");
  line.add(timeOfDayText(station.io.clock.now()));
  line.add(" ");
  // One final CR of the text is dropped; any other control byte is shown.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  addPrintable(line, text);
  // The line and its end in one write, as writeLine makes it; the file
  // opened and closed around it.
  line.add("\r\n");
  const int err = station.io.files.append("KVT.LOG", line.text());
  if (err != 0) logError(station, err, place::kAppendLog);
}

std::string errorLine(const Station& station, int err, int place) {
  std::string text;
  StringLine line{text};
  composeErrorLine(station, err, place, line);
  return text;
}

void logError(Station& station, int err, int place) {
  // A failure to write KVT.ERR itself has nowhere left to go: it is dropped,
  // so the handler can never loop on its own failure.
  LogLine line;
  composeErrorLine(station, err, place, line);
  line.add("\r\n");
  const int failed = station.io.files.append("KVT.ERR", line.text());
  if (failed != 0 && !station.loop.errorLogBroken) {
    station.loop.errorLogBroken = true;
    station.loop.errorLogNotice = "KVT.ERR non scrivibile: gli errori non vengono registrati";
    showNotices(station);
  }
}

}  // namespace kvt
