// The station's housekeeping, looked at once a minute from the main loop
// while no call is under way or due within two minutes:
//   - a pack cut short is finished first;
//   - once a day (the first such minute of the day): logs above 1 MB move
//     aside, and with KEEP=n the old messages expire and the base is packed
//     when it holds deleted records;
//   - with KEEP=n, a base whose lastNumber is above 9,000 is packed as soon
//     as it holds deleted records;
//   - a full base that cannot be packed shows "Archivio pieno: ..." on row
//     24 (and one KVT.ERR line) until there is room again.
#pragma once

namespace kvt {

struct Station;

// Packing starts when lastNumber passes this, without waiting for the day.
inline constexpr int kPackAbove = 9000;
// A call due within this many seconds puts the housekeeping off.
inline constexpr int kCallMarginSeconds = 120;

void keepHouse(Station& station);

}  // namespace kvt
