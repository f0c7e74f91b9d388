// How the station's file names are matched, shared by every Files: trailing
// blanks dropped, letters compared without regard to case, and only plain
// names inside the working directory.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

// The name without its trailing blanks, as a view into name.
inline std::string_view withoutTrailingBlanks(std::string_view name) {
  const size_t last = name.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

inline std::string trimmedFileName(std::string_view name) { return std::string(withoutTrailingBlanks(name)); }

// The one form of every name sameFileName() matches: trailing blanks dropped,
// letters in upper case.
inline std::string normalFileName(std::string_view name) {
  std::string s(withoutTrailingBlanks(name));
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

inline bool sameFileName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// A name with a "/" (or "." and "..") could reach outside the working
// directory, so it is refused as a bad file name.
inline bool usableFileName(std::string_view name) {
  const std::string_view n = withoutTrailingBlanks(name);
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos;
}

}  // namespace kvt
