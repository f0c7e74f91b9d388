// Helpers for tests that write the station's text files and read its logs.
#pragma once

#include <string>
#include <vector>

#include "core/journal.h"
#include "app/test_station.h"
#include "core/text.h"

namespace kvt {

// Lines ended CR LF, as the station's text files are written.
inline std::string lines(const std::vector<std::string>& ls) {
  std::string out;
  for (const auto& l : ls) out += l + "\r\n";
  return out;
}

// An "S" line: name (8), the columns 1, 7, 14, 20, no routing, spare 0,
// title 35, then the prompt and its length.
inline std::string profileLine(const std::string& name8, const std::string& prompt) {
  std::string len = std::to_string(prompt.size());
  if (len.size() < 2) len = "0" + len;
  return "S" + name8 + "01071420000035" + prompt + len;
}

// The lines of KVT.ERR.
inline std::vector<std::string> errLines(const TestStation& ts) {
  std::vector<std::string> out;
  const std::string text = ts.dir.read("KVT.ERR");
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) out.push_back(text.substr(from, at - from));
  return out;
}

// Whether KVT.ERR holds a line for this place.
inline bool hasPlace(const TestStation& ts, int place) {
  for (const auto& l : errLines(ts)) {
    if (l.find(" IN RIGA " + numberField(place)) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kvt
