// Small text helpers shared by the simulated TNC and BBS.
#pragma once

#include <string>
#include <string_view>

namespace tncsim {

// Without leading and trailing blanks and tabs.
inline std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  const auto e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// a-z to A-Z, other bytes as they are.
inline std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace tncsim
