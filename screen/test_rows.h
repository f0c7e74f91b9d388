// Expected screen rows for the screen tests: a blank row of 80 bytes with
// texts placed at their columns, written as UTF-8 and turned into code page
// 437 so they compare with Screen::rowText.
#pragma once

#include <string>
#include <string_view>

#include "core/config.h"
#include "core/next_call.h"
#include "platform/cp437.h"
#include "platform/screen.h"

namespace kvt::testing {

// The one-entry schedule the screen tests draw: IW0ABC-1, FBB, direct,
// next call 07:05:00.
inline void useScreenEntry(Schedule& schedule, NextCall& nextCall) {
  ScheduleEntry e;
  e.bbsCall = "IW0ABC-1";
  e.software = "FBB     ";
  schedule.entries = {e};
  schedule.entryCount = 1;
  nextCall.viaText = ")" + std::string(13, ' ');
  nextCall.nextCallTime = "07:05:00";
}

class Row {
 public:
  Row() : bytes_(80, ' ') {}
  explicit Row(std::string_view utf8) : bytes_(cp437FromUtf8(utf8)) { bytes_.resize(80, ' '); }
  // Places text from column col (1-based), cut at column 80.
  Row& at(int col, std::string_view utf8) {
    const std::string text = cp437FromUtf8(utf8);
    const size_t from = static_cast<size_t>(col - 1);
    for (size_t i = 0; i < text.size() && from + i < 80; ++i) bytes_[from + i] = text[i];
    return *this;
  }
  const std::string& text() const { return bytes_; }
  operator const std::string&() const { return bytes_; }

 private:
  std::string bytes_;
};

// A traffic row with nothing in it but the column separators.
inline Row emptyTrafficRow() {
  Row r;
  r.at(1, "║").at(80, "║");
  for (int c : {12, 22, 27, 30, 35, 44}) r.at(c, "│");
  return r;
}

// Screen rows as readable text in failure messages (CP437 bytes back to UTF-8).
inline std::string readable(std::string_view cp437) {
  std::string out;
  for (char c : cp437) out += cp437ToUtf8(static_cast<uint8_t>(c));
  return out;
}

inline std::string readable(const Row& row) { return readable(row.text()); }

}  // namespace kvt::testing
