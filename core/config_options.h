// The options of KVT.CNF, one row each: the keys of the "H" line (the
// station's settings) and of the "P" lines (a BBS profile's options). The
// reader of KVT.CNF looks every key up here; the man page (doc/kvt.cnf.5)
// and the README are checked against these rows by a test. A new option is
// one row in config_options.cc: its name, what its value may be, what holds
// without it, what it sets, the function that sets it and the one that gives the value
// back (core/config_print.h writes the file from them).
//
//   H TNC=K BEEP=N MYCALL=IW2ABC KEEP=30 CALLS=ALL
//   PFBB     NUM=6 UPLOAD=FBB REFUSE=*** PAGER="C = remove paging -->" PAGEKEY=C
//   PFBB     FORWARD=B1F
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/config.h"

namespace kvt {

// A key of the "H" line. It is found anywhere on the line (its first
// occurrence), in upper case; its value is the `width` characters after
// "KEY=", fewer at the end of the line.
struct HostOption {
  const char* name;
  size_t width;
  const char* range;   // what the value may be
  const char* absent;  // what holds without the key
  const char* sets;    // what it sets
  // A missing key gives a KVT.ERR line and a notice ("manca la chiave").
  bool required;
  // Sets the settings from the value; false for a value out of its range
  // (the setting then holds what is safe, and refusal is reported).
  bool (*apply)(Config& config, std::string_view value);
  int refusalPlace;     // the KVT.ERR place of a refused value
  const char* refusal;  // the notice of a refused value
  // The value as the line would give it back (at most `width` characters).
  std::string (*value)(const Config& config);
};

// An option of a "P" line: KEY or KEY=value, the key in either case; a
// value in double quotes may hold blanks.
struct ProfileOption {
  const char* name;
  const char* range;
  const char* absent;
  const char* sets;
  // Sets the profile from the value (hasValue: the option had "="); false
  // when the value is refused and nothing is set.
  bool (*apply)(SoftwareProfile& profile, std::string_view value, bool hasValue);
  // The notice of a refused value, and whether the option as written follows
  // it in parentheses; nullptr: refused as an unknown option is.
  const char* refusal;
  bool showsOption;
  // The value that gives the profile back what it holds; false when it
  // holds what holds without the option (nothing to write).
  bool (*value)(const SoftwareProfile& profile, std::string& out);
};

std::span<const HostOption> hostOptions();
std::span<const ProfileOption> profileOptions();

// The row of a "P" line's key (either case), or nullptr.
const ProfileOption* findProfileOption(std::string_view key);

}  // namespace kvt
