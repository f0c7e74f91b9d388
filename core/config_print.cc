#include "core/config_print.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "core/config_options.h"

namespace kvt {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kClosingLine = "* fine";
constexpr size_t kNameWidth = 8;
constexpr size_t kColumns = 7;

bool hasBlank(std::string_view t) { return t.find_first_of(" \t") != std::string_view::npos; }

void line(std::string& out, std::string_view text) {
  out += text;
  out += kLineEnd;
}

// A list column as two characters; the reader's leading-number rule reads
// -9 to 99 back from them.
bool column(int value, std::string& out) {
  if (value < -9 || value > 99) return false;
  char text[4];
  std::snprintf(text, sizeof text, "%2d", value);
  out += text;
  return true;
}

bool profileLine(const SoftwareProfile& p, std::string& out) {
  const int columns[kColumns] = {p.typeColumn,  p.sizeColumn,  p.toColumn,   p.fromColumn,
                                 p.atBbsColumn, p.spareColumn, p.titleColumn};
  std::string text = "S" + p.name;
  if (p.name.size() < kNameWidth) {
    // A line that ended inside the name: nothing after it.
    SoftwareProfile bare;
    bare.name = p.name;
    if (!(p == bare)) return false;
    line(out, text);
    return true;
  }
  if (p.name.size() > kNameWidth || p.promptText.size() > 99) return false;
  for (int c : columns) {
    if (!column(c, text)) return false;
  }
  text += p.promptText;
  column(static_cast<int>(p.promptText.size()), text);
  line(out, text);
  return true;
}

// The options of a profile on its "P" line; nothing when it holds none.
bool optionLine(const std::vector<SoftwareProfile>& profiles, size_t index, std::string& out) {
  const SoftwareProfile& p = profiles[index];
  std::string text = "P" + p.name;
  bool any = false;
  for (const ProfileOption& o : profileOptions()) {
    std::string value;
    if (!o.value(p, value)) continue;
    std::string option;
    if (!optionText(o.name, value, option)) return false;
    text += " " + option;
    any = true;
  }
  if (!any) return true;
  // The reader gives a "P" line to the first profile of its name, and a
  // name cut short carries no option.
  if (p.name.size() != kNameWidth) return false;
  for (size_t i = 0; i < index; ++i) {
    if (profiles[i].name == p.name) return false;
  }
  line(out, text);
  return true;
}

// The "H" line: each key's value from the option table. MYCALL goes last:
// its value is free text of up to six characters that may hold another
// key's name, and one shorter than six must end the line.
bool hostLine(const Config& config, std::string& out) {
  std::string text = "H";
  std::string last;
  for (const HostOption& o : hostOptions()) {
    const std::string value = o.value(config);
    if (value.size() > o.width) return false;
    const std::string option = std::string(o.name) + "=" + value;
    if (std::string_view(o.name) == "MYCALL") {
      last = option;
      continue;
    }
    // A shorter value (KEEP's days) is read with the blank and the next key
    // after it, which its leading-number rule ignores.
    text += (text.size() > 1 ? " " : "") + option;
  }
  if (!last.empty()) text += " " + last;
  line(out, text);
  return true;
}

}  // namespace

bool optionText(std::string_view key, std::string_view value, std::string& out) {
  const std::string head = std::string(key) + "=";
  const size_t quotes = value.find('"');
  const size_t opened = value.find("=\"");
  if (!hasBlank(value) && opened == std::string_view::npos && (value.empty() || value.front() != '"')) {
    out = head + std::string(value);
    return true;
  }
  if (quotes == std::string_view::npos) {
    out = head + "\"" + std::string(value) + "\"";
    return true;
  }
  // The reader drops the character after "=" of a quoted option and runs
  // the value from there to the first double quote after its first "=\"":
  // that one, then, must stand before any blank, and none may follow it but
  // the closing one.
  if (opened == std::string_view::npos || hasBlank(value.substr(0, opened)) ||
      value.find('"', opened + 2) != std::string_view::npos) {
    return false;
  }
  out = head + "x" + std::string(value) + "\"";
  return true;
}

bool printConfig(const Config& config, std::string& out) {
  out.clear();
  line(out, "C" + config.portAddress);
  if (!hostLine(config, out)) return false;
  for (int i = 0; i < config.statusPageLines; ++i) line(out, "W" + config.statusPage);
  if (config.statusPageLines == 0 && !config.statusPage.empty()) return false;
  if (config.profiles.size() > 10) return false;
  for (size_t i = 0; i < config.profiles.size(); ++i) {
    if (!optionLine(config.profiles, i, out)) return false;
  }
  for (const SoftwareProfile& p : config.profiles) {
    if (!profileLine(p, out)) return false;
  }
  line(out, kClosingLine);
  return true;
}

bool printSchedule(const Schedule& schedule, std::string& out) {
  out.clear();
  if (schedule.entries.size() > static_cast<size_t>(Schedule::kMaxEntries)) return false;
  const std::string blankNode(kNameWidth, ' ');
  const std::string blankSoftware(kNameWidth, ' ');
  for (const ScheduleEntry& e : schedule.entries) {
    // An empty node was read as blanks (or not at all); software was padded
    // to eight.
    const std::string* fields[6] = {&e.bbsCall, e.node.empty() ? &blankNode : &e.node, &e.callMinSec, &e.software,
                                    &e.fromHour, &e.toHour};
    const std::string* absent[6] = {nullptr, &blankNode, nullptr, &blankSoftware, nullptr, nullptr};
    const size_t widths[6] = {8, 8, 4, 8, 2, 2};
    std::string text;
    size_t i = 0;
    for (; i < 6; ++i) {
      if (fields[i]->size() > widths[i]) return false;
      text += *fields[i];
      if (fields[i]->size() < widths[i]) break;
    }
    // A field cut short ended the line: every field after it is empty.
    for (++i; i < 6; ++i) {
      const bool empty = fields[i]->empty() || (absent[i] != nullptr && *fields[i] == *absent[i]);
      if (!empty) return false;
    }
    line(out, text);
  }
  line(out, kClosingLine);
  return true;
}

}  // namespace kvt
