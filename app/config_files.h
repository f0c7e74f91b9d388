// Reading KVT.CNF and KVT.DAT at start-up into the station's settings and
// schedule (the records themselves are in core/config.h).
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "core/config.h"

namespace kvt {

class Journal;
struct Notices;
struct Station;

// Decodes one "S" line (without its "S").
SoftwareProfile parseProfile(std::string_view rest);
// Cuts one KVT.DAT line into its fields (before completion).
ScheduleEntry parseScheduleLine(std::string_view line);
// Pads software to 8 and empties a node of 8 blanks.
void completeEntry(ScheduleEntry& entry);

// Reads KVT.CNF into station.config. Returns false when the file cannot be
// opened (the caller ends the program with its message).
bool loadConfig(Station& station);
// Reads KVT.DAT into station.schedule, asking the operator for one entry when
// the file cannot be opened.
void loadSchedule(Station& station);
// A problem in KVT.CNF or KVT.DAT that the station can live with: a KVT.ERR
// line, and the text for the start-up notice on the main screen (row 24),
// given in parts (head, then text) so that it is put together only when it
// is the one shown.
void noteConfigProblem(Journal& journal, Notices& notices, int err, int place, std::span<const std::string_view> head,
                       std::initializer_list<std::string_view> text);
void noteConfigProblem(Station& station, int err, int place, std::span<const std::string_view> head,
                       std::initializer_list<std::string_view> text);
inline void noteConfigProblem(Station& station, int err, int place, std::initializer_list<std::string_view> text) {
  noteConfigProblem(station, err, place, {}, text);
}

}  // namespace kvt
