// Whether the working directory takes what the station must store. A
// station that cannot write there (read-only, another user's, a disk full
// at start) would fetch messages and lose them: it says so on row 24 and
// makes no call until the directory takes writes again.
#pragma once

namespace kvt {

struct Station;

// Name of the small file the check creates, syncs and removes.
inline constexpr const char* kStorageProbeName = "KVTPROBE.TMP";

// Creates, writes, syncs and removes the probe file. Sets or clears
// station.loop.storeNotice; true when the directory takes writes.
bool checkStorage(Station& station);

}  // namespace kvt
