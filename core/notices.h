// Rows 24 and 25 of the main screen: the start-up notice about KVT.CNF /
// KVT.DAT and the state of the port.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

struct Station;

// Draws both notices; the cursor and attribute are left as they were.
void showNotices(Station& station);

// A notice row holds 79 columns. A longer text that holds a long path (24
// characters or more) has the path shortened from its left ("..." and its
// end), so the file's name stays in sight; otherwise the text is returned as
// it is (the row cuts it).
std::string fitPathNotice(const std::string& text, std::string_view path);

// A message text, or a downloaded file, could not be stored whole because of
// error err: the disk notice goes up.
void noteMessageNotStored(Station& station, int err);
void noteFileNotStored(Station& station, int err);
// A text or a file was stored whole: the disk has room again.
void noteStoredWhole(Station& station);

}  // namespace kvt
