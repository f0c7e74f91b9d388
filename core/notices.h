// Rows 24 and 25 of the main screen: the start-up notice about KVT.CNF /
// KVT.DAT and the state of the port.
#pragma once

namespace kvt {

struct Station;

// Draws both notices; the cursor and attribute are left as they were.
void showNotices(Station& station);

}  // namespace kvt
