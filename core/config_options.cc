/*
 * Two constant tables pair each option's name and texts with a function that sets it and one that
 * gives its value back. A setter takes the text of a value, checks it and fills a Config or a
 * SoftwareProfile; its result tells the caller whether the value was accepted. The value functions
 * go the other way, and printConfig builds its lines from them. An "H" setter stores something
 * even for a refused value, while a "P" setter leaves the profile as it was. Nothing is kept
 * between calls, so of two settings of one field the last accepted stands.
 */
#include "core/config_options.h"

#include <string>

#include "core/error_places.h"

namespace kvt {
namespace {

// Equal ignoring the case of ASCII letters; upper must be upper case.
bool sameUpper(std::string_view text, std::string_view upper) {
  // Equal sizes keep upper[i] in range below and refuse a mere beginning: "PAGE" does not match
  // "PAGEKEY".
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a to z are changed, by arithmetic and not through the locale, so any other byte must
    // match exactly.
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

bool setTncKind(Config& c, std::string_view v) {
  c.tncKind = upperCase(v)[0];
  return true;
}

bool setBeep(Config& c, std::string_view v) {
  c.beep = upperCase(v)[0];
  return true;
}

bool setMyCall(Config& c, std::string_view v) {
  c.myCall = std::string(v);
  return true;
}

// The range is tested on the double, before the cast, because converting a double that does not
// fit an int is undefined. A fraction is dropped: 30.5 gives 30. A value out of range, such as
// 1000 or -1, stores 0, with which nothing expires, and is reported as refused.
bool setKeep(Config& c, std::string_view v) {
  const double days = leadingNumber(v);
  const bool inRange = days >= 0 && days <= 999;
  c.keepDays = inRange ? static_cast<int>(days) : 0;
  return inRange;
}

// An unknown mode is refused but still stores false, so it acts as ONE and never widens the
// calling to all entries.
bool setCalls(Config& c, std::string_view v) {
  const std::string mode = upperCase(v);
  c.callAll = mode == "ALL";
  return mode == "ALL" || mode == "ONE";
}

// Exactly one digit: "6" gives '6' - '0' = 6, while "10" fails on its size. "0" is refused because
// a width of 0 is how the profile says that NUM was not given (see numberWidthValue).
bool setNumberWidth(SoftwareProfile& p, std::string_view v, bool hasValue) {
  if (!hasValue || v.size() != 1 || v[0] < '1' || v[0] > '9') return false;
  p.numberWidth = v[0] - '0';
  return true;
}

bool setUpload(SoftwareProfile& p, std::string_view v, bool) {
  if (!sameUpper(v, "FBB")) return false;
  p.fbbUpload = true;
  return true;
}

// An empty text cannot be accepted, since an empty refuseText means that there is no such option.
bool setRefuse(SoftwareProfile& p, std::string_view v, bool) {
  if (v.empty()) return false;
  p.refuseText = std::string(v);
  return true;
}

bool setPager(SoftwareProfile& p, std::string_view v, bool) {
  if (v.empty()) return false;
  p.pagerText = std::string(v);
  return true;
}

// The one text option that may be empty, so hasValue has to tell "PAGEKEY=" (accepted) from a bare
// "PAGEKEY" (refused).
bool setPageKey(SoftwareProfile& p, std::string_view v, bool hasValue) {
  if (!hasValue) return false;
  p.pageKey = std::string(v);  // empty: the answer is CR alone
  return true;
}

// The same digit rule as setNumberWidth, but 1 is what holds without the option: NUMFROM=1 is
// accepted, yet numberFromValue gives nothing to write for it.
bool setNumberFrom(SoftwareProfile& p, std::string_view v, bool hasValue) {
  if (!hasValue || v.size() != 1 || v[0] < '1' || v[0] > '9') return false;
  p.mail.numberFrom = v[0] - '0';
  return true;
}

// Shared by the texts under p.mail. Empty is refused before field is touched, because given()
// takes an empty field as not set.
bool setText(std::string& field, std::string_view v) {
  if (v.empty()) return false;
  field = std::string(v);
  return true;
}

bool setEnd(SoftwareProfile& p, std::string_view v, bool) { return setText(p.mail.endText, v); }
bool setSkip(SoftwareProfile& p, std::string_view v, bool) { return setText(p.mail.skipText, v); }
bool setPageOff(SoftwareProfile& p, std::string_view v, bool) { return setText(p.mail.pageOffCommand, v); }

bool setForward(SoftwareProfile& p, std::string_view v, bool) {
  if (sameUpper(v, "B1F")) {
    p.forward = SoftwareProfile::Forward::kCompressed;
  } else if (sameUpper(v, "F")) {
    p.forward = SoftwareProfile::Forward::kPlain;
  } else {
    return false;
  }
  return true;
}

// The values as they are written back.
std::string tncKindValue(const Config& c) { return std::string(1, c.tncKind); }
std::string beepValue(const Config& c) { return std::string(1, c.beep); }
std::string myCallValue(const Config& c) { return c.myCall; }
// A count stored by setKeep has at most three digits, which fits KEEP's width of 6; hostLine fails
// on a value wider than its row allows.
std::string keepValue(const Config& c) { return std::to_string(c.keepDays); }
std::string callsValue(const Config& c) { return c.callAll ? "ALL" : "ONE"; }

// False means that there is nothing to write, and out is then left alone.
bool given(const std::string& field, std::string& out) {
  if (field.empty()) return false;
  out = field;
  return true;
}

// The value standing for "not given" differs by field: 0 for numberWidth, 1 for numberFrom. So 6
// gives "6" for either, and 1 is written for NUM but not for NUMFROM.
bool digitGiven(int value, int absent, std::string& out) {
  if (value == absent) return false;
  out = std::to_string(value);
  return true;
}

bool numberWidthValue(const SoftwareProfile& p, std::string& out) { return digitGiven(p.numberWidth, 0, out); }
bool uploadValue(const SoftwareProfile& p, std::string& out) { return p.fbbUpload && given("FBB", out); }
bool refuseValue(const SoftwareProfile& p, std::string& out) { return given(p.refuseText, out); }
bool pagerValue(const SoftwareProfile& p, std::string& out) { return given(p.pagerText, out); }
bool pageKeyValue(const SoftwareProfile& p, std::string& out) { return given(p.pageKey, out); }
bool pageOffValue(const SoftwareProfile& p, std::string& out) { return given(p.mail.pageOffCommand, out); }
bool numberFromValue(const SoftwareProfile& p, std::string& out) { return digitGiven(p.mail.numberFrom, 1, out); }
bool endValue(const SoftwareProfile& p, std::string& out) { return given(p.mail.endText, out); }
bool skipValue(const SoftwareProfile& p, std::string& out) { return given(p.mail.skipText, out); }
bool forwardValue(const SoftwareProfile& p, std::string& out) {
  switch (p.forward) {
    case SoftwareProfile::Forward::kNone: return false;
    case SoftwareProfile::Forward::kPlain: return given("F", out);
    case SoftwareProfile::Forward::kCompressed: return given("B1F", out);
  }
  // Reached only if forward holds none of the enumerators; it is then treated as not given.
  return false;
}

// The "H" line's keys, in the order they are read and their problems
// reported.
const HostOption kHostOptions[] = {
    {"TNC", 1, "one letter", "none: no monitor table", "the kind of TNC (K: the monitor table)", true, setTncKind, 0,
     nullptr, tncKindValue},
    {"BEEP", 1, "one letter", "none: silent", "the tunes (S: clicks and alerts)", true, setBeep, 0, nullptr, beepValue},
    {"MYCALL", 6, "a call of at most six characters", "none", "the station's call", true, setMyCall, 0, nullptr, myCallValue},
    {"KEEP", 6, "0 to 999 days", "0: nothing expires", "how long messages are kept", false, setKeep,
     place::kConfigBadKeep, "KVT.CNF: KEEP oltre i limiti (1-999), nessun messaggio scade", keepValue},
    {"CALLS", 3, "ALL or ONE", "ONE", "which entries are called", false, setCalls, place::kConfigBadCalls,
     "KVT.CNF: CALLS vuole ALL o ONE, chiamo solo la voce scelta", callsValue},
};

// A "P" line's options.
const ProfileOption kProfileOptions[] = {
    {"NUM", "one digit, 1 to 9", "the first five columns", "the list columns of the message number", setNumberWidth,
     "NUM vuole una cifra da 1 a 9", true, numberWidthValue},
    {"UPLOAD", "FBB", "no upload dialogue", "FBB's upload dialogue", setUpload, "UPLOAD conosce solo FBB", true, uploadValue},
    {"REFUSE", "a text", "no refusal recognised", "the start of a refusing answer", setRefuse, "REFUSE senza testo",
     false, refuseValue},
    {"PAGER", "a text", "the BBS does not page", "the end of a page", setPager, "PAGER senza testo", false, pagerValue},
    {"PAGEKEY", "a text, or nothing", "CR alone", "the answer to a page", setPageKey, nullptr, false, pageKeyValue},
    {"PAGEOFF", "a command", "the pages are answered", "the command that switches paging off, once a connection",
     setPageOff, "PAGEOFF senza testo", false, pageOffValue},
    {"NUMFROM", "one digit, 1 to 9", "1", "the first list column of the message number (with NUM)", setNumberFrom,
     "NUMFROM vuole una cifra da 1 a 9", true, numberFromValue},
    {"END", "a text", "the text runs to the prompt", "the start of the BBS's end-of-message line", setEnd,
     "END senza testo", false, endValue},
    {"SKIP", "a text", "every line is stored", "the start of a line of the BBS's own, not stored", setSkip,
     "SKIP senza testo", false, skipValue},
    {"FORWARD", "B1F or F", "calls read the BBS as a user", "FBB forwarding sessions (B1F: compressed when both can)",
     setForward, "FORWARD conosce B1F e F", true, forwardValue},
};

}  // namespace

// The span views a static array, so the rows and pointers to them stay valid for the whole run.
std::span<const HostOption> hostOptions() { return kHostOptions; }

std::span<const ProfileOption> profileOptions() { return kProfileOptions; }

// The whole name must match, and only the key's case is ignored: a row whose own name held a
// lower-case letter would never be found.
const ProfileOption* findProfileOption(std::string_view key) {
  for (const ProfileOption& o : kProfileOptions) {
    if (sameUpper(key, o.name)) return &o;
  }
  return nullptr;
}

}  // namespace kvt
