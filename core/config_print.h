// KVT.CNF and KVT.DAT written from the records the station reads them into
// (core/config.h), so that reading what was written gives the same records:
// every line ends with CR LF and the file with a closing line ("* fine"),
// which the reader never uses.
//
//   KVT.CNF: C<port address>
//            H TNC=<c> BEEP=<c> KEEP=<days> CALLS=ALL|ONE MYCALL=<call>
//            W<status page address>          (once per W line read)
//            P<name, 8> <KEY=value> ...      (before the S lines: the reader
//                                             stops at the tenth S line)
//            S<name, 8><7 columns, 2 each><prompt><prompt length, 2>
//   KVT.DAT: one line per entry, the columns of ScheduleEntry, cut where the
//            line read was (a short line's fields stay short).
#pragma once

#include <string>

#include "core/config.h"

namespace kvt {

// KVT.CNF's text for config. False when a record holds what no line can
// give (a value the line's form cannot carry); out is then incomplete.
bool printConfig(const Config& config, std::string& out);
// KVT.DAT's text for the schedule's entries; false as for printConfig.
bool printSchedule(const Schedule& schedule, std::string& out);

// A "P" line option's value as the line must carry it to be read back as
// value: bare, in double quotes, or (a value holding both a blank and a
// double quote) in the form the reader takes apart; false when none does.
bool optionText(std::string_view key, std::string_view value, std::string& out);

}  // namespace kvt
