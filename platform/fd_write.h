// Writing all of a buffer to a non-blocking descriptor (a serial device or
// a socket), waiting while its output queue is full.
#pragma once

#include <string_view>

namespace kvt {

// Writes every byte of bytes to fd. A queue that stays full for 10 s gives
// the device time-out; a hung-up peer the device error. Sockets are written
// with send() so that a closed peer gives an error, not SIGPIPE.
// Returns 0 or an error number.
int writeAllOrFail(int fd, std::string_view bytes, bool socket);

}  // namespace kvt
