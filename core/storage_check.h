// Whether the working directory takes what the station must store. A
// station that cannot write there (read-only, another user's, a disk full
// at start) would fetch messages and lose them: it says so on row 24 and
// makes no call until the directory takes writes again.
#pragma once

#include "core/notices.h"
#include "platform/files.h"
#include "platform/screen.h"

namespace kvt {

// Name of the small file the check creates, syncs and removes.
inline constexpr const char* kStorageProbeName = "KVTPROBE.TMP";

// Creates, writes, syncs and removes the probe file. Sets or clears
// notices.store, drawing a notice that goes up; true when the directory
// takes writes.
bool checkStorage(Files& files, Notices& notices, Screen& screen);

}  // namespace kvt
