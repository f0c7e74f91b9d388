// Start-up: the message index, KVT.CNF and KVT.DAT, the selected entry, the
// port; and the selection of an entry, which the main loop's arrow keys
// share.
#pragma once

#include <string>

namespace kvt {

struct Station;

// Runs start-up; false when the program must end (station.stopMessage).
bool startUp(Station& station);

// Whether the working directory takes writes (row 24 says so if not); a
// notice that goes is cleared by redrawing the main screen between calls.
bool checkWorkingDirectory(Station& station);
// Wraps the current entry, selects it and takes its software profile; an
// entry whose software has no profile stops the station.
void selectCurrentEntry(Station& station);
// An orderly stop: the message (if any) on the screen, the main loop ends.
void stopStation(Station& station, std::string message);

}  // namespace kvt
