// Reading a partner's SID and writing the station's.
#include "fbb/sid.h"

namespace kvt {

bool Sid::has(char letter) const { return features.find(letter) != std::string::npos; }

// Looks only at the character right after the first "B": "AB1F" gives 1, "BF" gives 0. The size
// test comes first for a "B" that ends the features.
int Sid::compression() const {
  const size_t b = features.find('B');
  if (b == std::string::npos) return -1;
  return b + 1 < features.size() && features[b + 1] == '1' ? 1 : 0;
}

std::optional<Sid> parseSid(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.size() < 4 || line.front() != '[' || line.back() != ']') return std::nullopt;
  const std::string_view inner = line.substr(1, line.size() - 2);
  const size_t first = inner.find('-');
  const size_t last = inner.rfind('-');
  if (first == std::string_view::npos) return std::nullopt;
  Sid s;
  s.name = std::string(inner.substr(0, first));
  // With a single dash first equals last, so the version stays empty and what follows the dash is
  // the features: "[KVT-F$]" has features "F$".
  if (last > first) s.version = std::string(inner.substr(first + 1, last - first - 1));
  s.features = std::string(inner.substr(last + 1));
  // A line such as "[-1-F$]" has its dashes but nothing before them, and is refused.
  if (s.name.empty()) return std::nullopt;
  return s;
}

std::string formatSid(std::string_view version, bool compressed) {
  std::string s = "[KVT-";
  s += version;
  s += compressed ? "-B1FHM$]" : "-FHM$]";
  return s;
}

}  // namespace kvt
