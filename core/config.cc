/*
 * Small helpers that turn fields of the settings and the schedule into numbers, capitals, route
 * text and a matching profile; they share no state.
 */
#include "core/config.h"

namespace kvt {

double leadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  // The sign is applied last: "-12.5x" builds 12, adds 5 * 0.1, stops at the x and returns -12.5.
  double value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) value += (text[i] - '0') * scale;
  }
  return negative ? -value : value;
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool isDirect(const ScheduleEntry& e) { return e.node.find_first_not_of(' ') == std::string::npos; }

// Both forms are 14 characters for a full eight-character node: 1 + 13 blanks, or 6 + 8.
std::string viaNodeText(const ScheduleEntry& e) { return isDirect(e) ? ")" + std::string(13, ' ') : ") Via " + e.node; }

const SoftwareProfile* selectProfile(const Config& config, const ScheduleEntry& entry) {
  for (const SoftwareProfile& p : config.profiles) {
    if (p.name == entry.software) return &p;
  }
  return nullptr;
}

}  // namespace kvt
