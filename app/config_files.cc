#include "app/config_files.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "app/end_program.h"
#include "core/config.h"
#include "core/config_options.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/notices.h"
#include "app/station.h"
#include "platform/errors.h"
#include "platform/field_input.h"
#include "platform/files.h"

namespace kvt {
namespace {

// Bytes [from, from + count) of text, shorter or empty past its end.
std::string_view cut(std::string_view text, size_t from, size_t count) {
  if (from >= text.size()) return {};
  return text.substr(from, count);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view t) {
  while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
  return t;
}

bool allDigits(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A numeric field as written in the files: digits, blanks around allowed.
// An all-blank field is accepted only where 0 has a meaning.
bool numericField(std::string_view field, bool blankAllowed) {
  const std::string_view t = trimBlanks(field);
  if (t.empty()) return blankAllowed && !field.empty();
  return allDigits(t);
}

// The character `offset` bytes after the first occurrence of key, if the
// line has both.
bool keyValue(std::string_view line, std::string_view key, size_t offset, size_t count, std::string& out) {
  const size_t at = line.find(key);
  if (at == std::string_view::npos || at + offset >= line.size()) return false;
  out = std::string(line.substr(at + offset, count));
  return true;
}

int digitBeforeColon(std::string_view address) {
  std::string_view t = address;
  while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
  if (t.size() < 3 || upperCase(t.substr(0, 3)) != "COM") return 0;
  const size_t colon = t.find(':');
  if (colon == std::string_view::npos || colon == 0) return 0;
  const char d = t[colon - 1];
  return (d >= '0' && d <= '9') ? d - '0' : 0;
}

// What is wrong with an "S" line, or nullptr.
const char* profileProblem(std::string_view rest, const SoftwareProfile& p) {
  if (rest.size() < 24) return "riga corta";
  // Type, size, addressee, sender and title need a column; routing and the
  // spare field may be blank (0 = no fixed column).
  const bool needed[7] = {true, true, true, true, false, false, true};
  for (size_t i = 0; i < 7; ++i) {
    if (!numericField(cut(rest, 8 + 2 * i, 2), !needed[i])) return "colonne non numeriche";
  }
  if (p.typeColumn < 1 || p.sizeColumn < 1 || p.toColumn < 1 || p.fromColumn < 1 || p.titleColumn < 1) {
    return "colonna 0";
  }
  if (!numericField(rest.substr(rest.size() - 2), false)) return "lunghezza del prompt non numerica";
  if (p.promptText.empty()) return "prompt vuoto";
  return nullptr;
}

// What is wrong with a schedule entry, or nullptr.
const char* entryProblem(const ScheduleEntry& e, size_t lineLength, bool typed) {
  if (!typed && lineLength < 32) return "riga corta";
  if (trimBlanks(e.bbsCall).empty()) return "manca il nominativo del bbs";
  const std::string_view minSec = trimBlanks(e.callMinSec);
  if (!allDigits(minSec) || minSec.size() > 4 || (!typed && minSec.size() != 4)) return "minuti non numerici (MMSS)";
  if (trimBlanks(e.software).empty()) return "manca il software";
  if (!typed) {
    if (!numericField(e.fromHour, false) || !numericField(e.toHour, false)) return "ore non numeriche";
    if (leadingNumber(e.fromHour) > 23) return "ora d'inizio oltre 23";
  }
  return nullptr;
}

// The four questions asked when there is no usable KVT.DAT. Escape at any
// of them ends the program in order, as Escape does in the main loop.
void askForEntry(Station& station) {
  Screen& screen = station.io.screen;
  Keyboard& keyboard = station.io.keyboard;
  Waiter& waiter = station.io.waiter;
  // What went wrong with the files stays in sight while the operator answers.
  showNotices(station.io.screen, station.notices);
  ScheduleEntry e;
  std::string* answers[4] = {&e.bbsCall, &e.node, &e.callMinSec, &e.software};
  const char* questions[4] = {"Fwd da ", "Via nodo ", "A minuti ", "Software del bbs "};
  for (int i = 0; i < 4; ++i) {
    bool escaped = false;
    *answers[i] = promptField(screen, keyboard, waiter, questions[i], true, &escaped);
    if (escaped) {
      endProgram(station);
      return;
    }
  }
  completeEntry(e);
  if (const char* problem = entryProblem(e, 0, true)) {
    noteConfigProblem(station, kErrInvalidArgument, place::kTypedEntryBad, {"Voce digitata: ", problem});
  }
  station.schedule.entries.assign(1, e);
  station.schedule.entryCount = 1;
}

// One "P" line (without its "P"): the 8-character name of an "S" line, then
// options separated by blanks, keys in either case; a value in double quotes
// may hold blanks. A bad option is reported and the others still apply.
void applyProfileOptions(std::vector<SoftwareProfile>& profiles, Journal& journal, Notices& notices,
                         std::string_view rest) {
  const std::string name(cut(rest, 0, 8));
  SoftwareProfile* profile = nullptr;
  for (SoftwareProfile& p : profiles) {
    if (p.name == name) {
      profile = &p;
      break;
    }
  }
  // Every notice starts "KVT.CNF, riga P (name): ".
  const std::string_view where[3] = {"KVT.CNF, riga P (", name, "): "};
  auto note = [&](int place, std::initializer_list<std::string_view> what) {
    noteConfigProblem(journal, notices, kErrInvalidArgument, place, where, what);
  };
  if (profile == nullptr) {
    note(place::kConfigNoSuchProfile, {"nessun profilo S con questo nome"});
    return;
  }
  std::string_view options = rest.size() > 8 ? rest.substr(8) : std::string_view();
  while (!options.empty()) {
    const size_t start = options.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    options.remove_prefix(start);
    // A value in double quotes may hold blanks: key="two words".
    size_t end = std::min(options.find_first_of(" \t"), options.size());
    const size_t quote = options.find("=\"");
    bool quoted = false;
    if (quote != std::string_view::npos && quote < end) {
      const size_t close = options.find('"', quote + 2);
      end = close == std::string_view::npos ? options.size() : close + 1;
      quoted = true;
    }
    const std::string_view option = options.substr(0, end);
    options.remove_prefix(end);
    const size_t eq = option.find('=');
    const std::string_view key = option.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : option.substr(eq + 1);
    if (quoted) {
      value.remove_prefix(1);
      if (!value.empty() && value.back() == '"') value.remove_suffix(1);
    }
    const ProfileOption* known = findProfileOption(key);
    if (known != nullptr && known->apply(*profile, value, eq != std::string_view::npos)) continue;
    if (known == nullptr || known->refusal == nullptr) {
      note(place::kConfigBadOption, {"opzione sconosciuta ", option});
    } else if (known->showsOption) {
      note(place::kConfigBadOption, {known->refusal, " (", option, ")"});
    } else {
      note(place::kConfigBadOption, {known->refusal});
    }
  }
}

// Which keys of the "H" line KVT.CNF gave: the line, and each key of
// hostOptions() by its row.
struct HostKeysSeen {
  bool line = false;
  std::vector<bool> keys = std::vector<bool>(hostOptions().size(), false);
};

// The "H" line: each key of hostOptions() where the line has it.
void applyHostLine(Config& config, Journal& journal, Notices& notices, const std::string& line, HostKeysSeen& seen) {
  seen.line = true;
  std::string value;
  for (size_t i = 0; i < hostOptions().size(); ++i) {
    const HostOption& option = hostOptions()[i];
    const std::string_view name = option.name;
    if (!keyValue(line, name, name.size() + 1, option.width, value)) continue;
    seen.keys[i] = true;
    if (!option.apply(config, value)) {
      noteConfigProblem(journal, notices, kErrInvalidArgument, option.refusalPlace, {}, {option.refusal});
    }
  }
}

// A missing "H" line, or a missing key of it, is reported; a missing key
// keeps its default (no monitor table, no tunes, no call).
void checkHostKeys(Station& station, const HostKeysSeen& seen) {
  if (!seen.line) {
    noteConfigProblem(station, kErrInvalidArgument, place::kConfigMissingKey, {"KVT.CNF: manca la riga H (TNC, BEEP, MYCALL)"});
    return;
  }
  for (size_t i = 0; i < hostOptions().size(); ++i) {
    const HostOption& option = hostOptions()[i];
    if (option.required && !seen.keys[i]) {
      noteConfigProblem(station, kErrInvalidArgument, place::kConfigMissingKey,
                        {"KVT.CNF: manca la chiave ", option.name, " nella riga H"});
    }
  }
}

}  // namespace

SoftwareProfile parseProfile(std::string_view rest) {
  SoftwareProfile p;
  p.name = std::string(cut(rest, 0, 8));
  auto column = [&](size_t from) { return static_cast<int>(leadingNumber(cut(rest, from, 2))); };
  p.typeColumn = column(8);
  p.sizeColumn = column(10);
  p.toColumn = column(12);
  p.fromColumn = column(14);
  p.atBbsColumn = column(16);
  p.spareColumn = column(18);
  p.titleColumn = column(20);
  const double length = rest.size() >= 2 ? leadingNumber(rest.substr(rest.size() - 2)) : 0;
  if (length > 0) p.promptText = std::string(cut(rest, 22, static_cast<size_t>(length)));
  return p;
}

ScheduleEntry parseScheduleLine(std::string_view line) {
  ScheduleEntry e;
  e.bbsCall = std::string(cut(line, 0, 8));
  e.node = std::string(cut(line, 8, 8));
  e.callMinSec = std::string(cut(line, 16, 4));
  e.software = std::string(cut(line, 20, 8));
  e.fromHour = std::string(cut(line, 28, 2));
  e.toHour = std::string(cut(line, 30, 2));
  return e;
}

void completeEntry(ScheduleEntry& entry) {
  if (entry.software.size() < 8) entry.software.resize(8, ' ');
  // Any all-blank node (8 blanks, or fewer on a short line) is a direct call:
  // "C " + blanks would connect to nothing.
  if (trimBlanks(entry.node).empty()) entry.node.clear();
}

void noteConfigProblem(Journal& journal, Notices& notices, int err, int place, std::span<const std::string_view> head,
                       std::initializer_list<std::string_view> text) {
  journal.error(err, place, {});
  // Only the first problem's text is shown: the others are not put together.
  if (notices.config.empty()) {
    for (std::string_view part : head) notices.config += part;
    for (std::string_view part : text) notices.config += part;
  } else if (notices.config.find(" (e altri") == std::string::npos) {
    notices.config += " (e altri: vedi KVT.ERR)";
  }
}

void noteConfigProblem(Station& station, int err, int place, std::span<const std::string_view> head,
                       std::initializer_list<std::string_view> text) {
  noteConfigProblem(station.journal, station.notices, err, place, head, text);
}

bool loadConfig(Station& station) {
  std::unique_ptr<TextReader> in;
  const int err = station.io.files.openText("KVT.CNF", in);
  if (err != 0) {
    station.journal.error(err, place::kOpenConfig, {}, "KVT.CNF");
    return false;
  }
  Config& config = station.config;
  config = Config{};
  config.profiles.reserve(10);
  HostKeysSeen seen;
  int profileLine = 0;
  // "P" lines apply once every "S" line is known, wherever they stand.
  std::vector<std::string> optionLines;
  for (;;) {
    const std::string line = in->nextLine();
    // The read that reaches the end of the file is not used: the file ends
    // with a closing line.
    if (in->atEnd()) break;
    if (config.profiles.size() >= 10) break;
    if (line.empty()) continue;
    const std::string_view rest = std::string_view(line).substr(1);
    switch (line[0]) {
      case 'C':
        config.portAddress = std::string(rest);
        break;
      case 'S': {
        ++profileLine;
        SoftwareProfile p = parseProfile(rest);
        if (const char* problem = profileProblem(rest, p)) {
          noteConfigProblem(station, kErrInvalidArgument, place::kConfigBadProfile,
                            {"KVT.CNF, profilo ", std::to_string(profileLine), " (", p.name, "): ", problem});
        }
        config.profiles.push_back(std::move(p));
        break;
      }
      case 'P':
        optionLines.emplace_back(rest);
        break;
      case 'H':
        applyHostLine(config, station.journal, station.notices, line, seen);
        break;
      case 'W':
        config.statusPage = std::string(rest);
        ++config.statusPageLines;
        break;
      default:
        break;  // a comment
    }
  }
  config.portNumber = digitBeforeColon(config.portAddress);
  for (const std::string& rest : optionLines) {
    applyProfileOptions(config.profiles, station.journal, station.notices, rest);
  }
  checkHostKeys(station, seen);
  return true;
}

void loadSchedule(Station& station) {
  Schedule& schedule = station.schedule;
  schedule.entries.clear();
  schedule.entries.reserve(Schedule::kMaxEntries);
  schedule.entryCount = 0;
  std::unique_ptr<TextReader> in;
  const int err = station.io.files.openText("KVT.DAT", in);
  if (err != 0) {
    station.journal.error(err, place::kOpenSchedule, {}, "KVT.DAT");
    askForEntry(station);
    return;
  }
  int usable = 0;
  while (static_cast<int>(schedule.entries.size()) < Schedule::kMaxEntries) {
    const std::string line = in->nextLine();
    if (in->atEnd()) break;
    ScheduleEntry e = parseScheduleLine(line);
    completeEntry(e);
    if (const char* problem = entryProblem(e, line.size(), false)) {
      noteConfigProblem(station, line.size() < 32 ? kErrInputPastEnd : kErrInvalidArgument, place::kScheduleBadLine,
                        {"KVT.DAT, riga ", std::to_string(schedule.entries.size() + 1), ": ", problem});
    } else {
      ++usable;
    }
    schedule.entries.push_back(std::move(e));
  }
  in.reset();
  if (usable == 0) {
    // Nothing to call: an empty schedule would leave no current entry, and
    // one made only of unusable lines has nothing a call could be made of.
    noteConfigProblem(station, kErrInputPastEnd, place::kScheduleEmpty,
                      {schedule.entries.empty() ? "KVT.DAT non contiene nessuna voce"
                                                : "KVT.DAT non contiene nessuna voce utilizzabile"});
    schedule.entries.clear();
    askForEntry(station);
    return;
  }
  schedule.entryCount = static_cast<int>(schedule.entries.size());
}

}  // namespace kvt
