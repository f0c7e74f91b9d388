// The settings of KVT.CNF (port, station settings, BBS software profiles) and
// the entries of KVT.DAT (the schedule), as every subsystem reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/mail_options.h"

namespace kvt {


// One "S" line of KVT.CNF; positions count from 1 on the line without its "S".
// The BBS prompt: a line that holds the profile's prompt text. An empty
// prompt text (a broken profile) would make every line a prompt and fire a
// command at every line; it matches nothing instead.
inline bool holdsPrompt(std::string_view line, std::string_view promptText) {
  return !promptText.empty() && line.find(promptText) != std::string_view::npos;
}

struct SoftwareProfile {
  std::string name;      // 1-8, blanks kept
  int typeColumn = 0;    // 9-10
  int sizeColumn = 0;    // 11-12
  int toColumn = 0;      // 13-14
  int fromColumn = 0;    // 15-16
  int atBbsColumn = 0;   // 17-18; 0 = no fixed column
  int spareColumn = 0;   // 19-20, unused
  int titleColumn = 0;   // 21-22
  std::string promptText;  // from 23, length = value of the line's last two characters

  // Options of the profile's "P" line (none: the layouts above as they are).
  // NUM=n: the message number stands in list columns 1 to n, left- or
  // right-aligned, and the read command carries its digits alone; 0 = the
  // five-column number.
  int numberWidth = 0;
  // UPLOAD=FBB: "U name", the description line at once, the file ended by a
  // line holding Ctrl-Z.
  bool fbbUpload = false;
  // REFUSE=text: a first answer to a send or upload command that starts with
  // it refuses that item; empty = no such answer is recognised.
  std::string refuseText;
  // PAGER=text PAGEKEY=answer: a BBS that pages its output ends what it sent
  // with pagerText and no line end, then waits; the station answers pageKey
  // (and CR). Empty pagerText = the BBS does not page.
  std::string pagerText;
  std::string pageKey;
  // NUMFROM, END, SKIP, PAGEOFF (core/mail_options.h).
  MailOptions mail;
  // FORWARD=B1F: a call to a BBS of this software is an FBB forwarding
  // session after the files, compressed (version 1) when the BBS's SID
  // offers B1, plain otherwise; FORWARD=F: plain FBB forwarding. Without
  // it, calls read the BBS as a user.
  enum class Forward { kNone, kPlain, kCompressed };
  Forward forward = Forward::kNone;

  bool operator==(const SoftwareProfile&) const = default;
};

struct Config {
  std::string portAddress;  // the "C" line without its "C"
  int portNumber = 0;    // digit before the first ":" of portAddress
  char tncKind = ' ';    // "TNC" key, upper case; 'K' = monitor table mode
  char beep = ' ';       // "BEEP" key, upper case; 'S' = tunes on
  std::string myCall;    // "MYCALL" key, 6 characters as written
  // "KEEP" key: days a message is kept, 1 to 999; 0 (absent) keeps every
  // message and never packs the base.
  int keepDays = 0;
  // "CALLS" key: ALL calls every entry of the schedule in its own time;
  // ONE (or no key) only the selected entry.
  bool callAll = false;
  // The "W" line without its "W" (the status page's address); empty: no
  // page. statusPageLines counts them (only one is allowed).
  std::string statusPage;
  int statusPageLines = 0;
  std::vector<SoftwareProfile> profiles;  // at most 10, file order

  bool operator==(const Config&) const = default;
};

// The route a composed message gets when the operator names no BBS: no
// route of its own, so the send command carries none and the BBS routes it.
inline constexpr const char* kDefaultRouting = "@I";

// One line of KVT.DAT, fixed columns.
struct ScheduleEntry {
  std::string bbsCall;     // 1-8
  std::string node;        // 9-16; empty = direct
  std::string callMinSec;  // 17-20, MMSS
  std::string software;    // 21-28, padded to 8
  std::string fromHour;    // 29-30
  std::string toHour;      // 31-32

  bool operator==(const ScheduleEntry&) const = default;
};

struct Schedule {
  static constexpr int kMaxEntries = 10;
  std::vector<ScheduleEntry> entries;  // entries[0] is entry 1
  int entryCount = 0;
  int currentEntry = 1;  // 1-based
  const ScheduleEntry& current() const { return entries.at(static_cast<size_t>(currentEntry - 1)); }
};

// The usual leading-number rule: leading blanks skipped, conversion stops at
// the first character that is not part of a number; no digits gives 0.
double leadingNumber(std::string_view text);

// a-z to A-Z; every other byte, accented letters included, unchanged.
std::string upperCase(std::string_view text);

// An entry whose node is empty or all blanks is called directly.
bool isDirect(const ScheduleEntry& entry);
// The next-call line's routing part: ")" and blanks for a direct call,
// ") Via " and the node otherwise.
std::string viaNodeText(const ScheduleEntry& entry);

// The profile whose 8-character name equals entry.software exactly; nullptr
// when there is none (the caller ends the program: "Software non previsto!").
const SoftwareProfile* selectProfile(const Config& config, const ScheduleEntry& entry);

}  // namespace kvt
