// The station's housekeeping, looked at once a minute from the main loop
// while no call is under way or due within two minutes:
//   - a pack cut short is finished first;
//   - once a day (the first such minute of the day): logs above 1 MB move
//     aside, and with KEEP=n the old messages expire and the base is packed
//     when it holds deleted records;
//   - with KEEP=n, a base whose lastNumber is above 9,000 is packed as soon
//     as it holds deleted records;
//   - a full base that cannot be packed shows "Archivio pieno: ..." on row
//     24 (notices.full, and one KVT.ERR line) until there is room again.
#pragma once

#include <string_view>

namespace kvt {

class Clock;
class Screen;
struct BaseNumbers;
struct Housekeeping;
struct Notices;

// Packing starts when lastNumber passes this, without waiting for the day.
inline constexpr int kPackAbove = 9000;
// A call due within this many seconds puts the housekeeping off.
inline constexpr int kCallMarginSeconds = 120;

// One look. busy: a call is under way or the base is in use (its index held
// open), so nothing is done. nextCallTime: hh:mm:ss of the next call, empty
// when not known. keepDays: KEEP=n of the "H" line (0: no expiry). True when
// the main screen must be drawn again (row 24 changed, or the base's check
// drew over it).
bool keepHouse(const BaseNumbers& base, Housekeeping& hk, Notices& notices, Screen& screen, const Clock& clock,
               int keepDays, bool busy, std::string_view nextCallTime);

}  // namespace kvt
