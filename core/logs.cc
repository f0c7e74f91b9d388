#include "core/logs.h"

#include <cstring>

#include "core/error_places.h"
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
  void dropFinalCr() {
    if (spilled_) {
      if (!spill_.empty() && spill_.back() == '\r') spill_.pop_back();
    } else if (used_ > 0 && buffer_[used_ - 1] == '\r') {
      --used_;
    }
  }
  std::string_view text() const { return spilled_ ? std::string_view(spill_) : std::string_view(buffer_, used_); }

 private:
  char buffer_[512];
  size_t used_ = 0;
  bool spilled_ = false;
  std::string spill_;
};

template <typename Line>
void composeErrorLine(const Station& station, int err, int place, std::string_view about, Line& line) {
  line.add(station.loop.dateStamp);
  line.add(" ");
  line.add(timeOfDayText(station.io.clock.now()));
  line.add(" ERRORE ");
  line.add(numberChars(err, true).view());
  line.add(" IN RIGA ");
  line.add(numberChars(place, true).view());
  line.add(" ");
  line.add(station.lineBuffer);
  line.add(numberChars(static_cast<long long>(station.lineBuffer.size()), true).view());
  // After the fixed fields (the length's field ends with its blank), so a
  // reader of the old lines reads these the same.
  line.add(about);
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
  line.add(text);
  line.dropFinalCr();
  // The line and its end in one write, as writeLine makes it; the file
  // opened and closed around it.
  line.add("\r\n");
  const int err = station.io.files.append("KVT.LOG", line.text());
  if (err != 0) logError(station, err, place::kAppendLog);
}

std::string errorLine(const Station& station, int err, int place, std::string_view about) {
  std::string text;
  StringLine line{text};
  composeErrorLine(station, err, place, about, line);
  return text;
}

void logError(Station& station, int err, int place, std::string_view about) {
  // A failure to write KVT.ERR itself has nowhere left to go: it is dropped,
  // so the handler can never loop on its own failure.
  LogLine line;
  composeErrorLine(station, err, place, about, line);
  line.add("\r\n");
  station.io.files.append("KVT.ERR", line.text());
}

}  // namespace kvt
