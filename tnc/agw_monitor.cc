#include "tnc/agw_monitor.h"

#include <vector>

#include "ax25/monitor_line.h"

namespace kvt {
namespace {

// The word after key ("Fm ", "To ") up to the next blank.
std::string wordAfter(std::string_view text, std::string_view key) {
  const size_t at = text.find(key);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = text.substr(at + key.size());
  return std::string(rest.substr(0, rest.find(' ')));
}

// The value of a field such as "S3" or "R5" among the words of the type.
std::string field(const std::vector<std::string_view>& words, char name) {
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string_view w = words[i];
    if (w.size() >= 2 && w[0] == name && w[1] >= '0' && w[1] <= '9') return std::string(w.substr(1));
  }
  return {};
}

// The type as a hardware TNC names it, with its sequence numbers.
std::string typeText(std::string_view description) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < description.size()) {
    const size_t end = std::min(description.find(' ', at), description.size());
    if (end > at) words.push_back(description.substr(at, end - at));
    at = end + 1;
  }
  if (words.empty()) return {};
  const std::string_view name = words[0];
  if (name == "I") return "I" + field(words, 'S') + field(words, 'R');
  if (name == "RR" || name == "RNR" || name == "REJ") return std::string(name) + field(words, 'R');
  if (name == "SREJ") return "REJ" + field(words, 'R');
  if (name == "SABM" || name == "SABME") return "C";
  if (name == "DISC") return "D";
  return std::string(name);  // UI, UA, DM, FRMR, XID, TEST
}

}  // namespace

std::string tncMonitorText(std::string_view text) {
  text = text.substr(0, text.find('\0'));  // the information stops at the first NUL
  const size_t cr = text.find('\r');
  const std::string_view head = text.substr(0, cr);
  std::string_view info = cr == std::string_view::npos ? std::string_view() : text.substr(cr + 1);

  const std::string source = wordAfter(head, "Fm ");
  const size_t open = head.find('<');
  const size_t close = head.find('>', open == std::string_view::npos ? head.size() : open);
  if (source.empty() || open == std::string_view::npos || close == std::string_view::npos) return {};
  const std::string_view addresses = head.substr(0, open);
  std::string destination = wordAfter(addresses, " To ");
  const std::string via = wordAfter(addresses, " Via ");
  const std::string type = typeText(head.substr(open + 1, close - open - 1));
  if (destination.empty() || type.empty()) return {};

  std::string out = source + ">" + destination + (via.empty() ? "" : "," + via) + ": <" + type + ">\r";
  appendMonitorText(out, info);
  return out;
}

}  // namespace kvt
