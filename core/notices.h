// Rows 24 and 25 of the main screen: the start-up notice about KVT.CNF /
// KVT.DAT and the state of the port.
#pragma once

namespace kvt {

struct Station;

// Draws both notices; the cursor and attribute are left as they were.
void showNotices(Station& station);

// A message text, or a downloaded file, could not be stored whole because of
// error err: the disk notice goes up.
void noteMessageNotStored(Station& station, int err);
void noteFileNotStored(Station& station, int err);
// A text or a file was stored whole: the disk has room again.
void noteStoredWhole(Station& station);

}  // namespace kvt
