// Helpers for tests that write the station's text files and read its logs.
// The one reader of KVT.ERR for tests: its lines, and each line's error and
// place numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The lines of a KVT.ERR's text, each ended CR LF.
inline std::vector<std::string> errLines(std::string_view kvtErr) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = kvtErr.find("\r\n", from)) != std::string_view::npos; from = at + 2) {
    out.emplace_back(kvtErr.substr(from, at - from));
  }
  return out;
}

// The error and place numbers of each KVT.ERR line, as "error place", in
// order ("53 3650").
inline std::vector<std::string> errorsOf(std::string_view kvtErr) {
  std::vector<std::string> out;
  for (const std::string& line : errLines(kvtErr)) {
    const size_t e = line.find(" ERRORE ");
    const size_t p = line.find(" IN RIGA ");
    if (e == std::string::npos || p == std::string::npos) continue;
    out.push_back(std::to_string(std::stoi(line.substr(e + 8))) + " " + std::to_string(std::stoi(line.substr(p + 9))));
  }
  return out;
}

// Whether KVT.ERR holds a line for this place.
inline bool hasPlace(std::string_view kvtErr, int place) {
  for (const auto& l : errLines(kvtErr)) {
    if (l.find(" IN RIGA " + numberField(place)) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kvt
