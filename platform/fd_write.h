// Writing all of a buffer to a non-blocking descriptor (a serial device or
// a socket), waiting while its output queue is full.
#pragma once

#include <string_view>

#include "platform/errors.h"

namespace kvt {

// What an errno means for the device written to.
using ErrnoMeaning = int (*)(int e);

// Writes every byte of bytes to fd. A queue that stays full for 10 s gives
// the device time-out; a hung-up peer or a write that takes nothing is EIO
// for errorOf. Sockets are written with send() so that a closed peer gives
// an error, not SIGPIPE. Returns 0 or an error number.
int writeAllOrFail(int fd, std::string_view bytes, bool socket, ErrnoMeaning errorOf = errorFromErrno);

}  // namespace kvt
