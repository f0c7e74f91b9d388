// KVT.LOG, KVT.ERR, KVT.CAN and the call history KVT.HIS do not grow for
// ever: once a day a log above kRotateAbove bytes is moved aside to KVT.LO1 /
// KVT.ER1 / KVT.CA1 / KVT.HI1 (the older
// copy replaced) and the next line starts a new one. The logs are opened for
// every single line, so the rename never cuts a line in two.
#pragma once

#include <cstdint>

#include "core/journal.h"
#include "platform/files.h"

namespace kvt {

inline constexpr int64_t kRotateAbove = 1024 * 1024;

// Moves each log larger than kRotateAbove aside; returns how many it moved.
// Failures go to the error handler and leave that log where it is.
int rotateLogs(Files& files, Journal& journal);

}  // namespace kvt
