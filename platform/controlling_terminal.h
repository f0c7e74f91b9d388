// Whether a terminal is some session's controlling terminal: a person's
// shell, a terminal window, a tmux pane. The station never takes such a
// terminal as its TNC port, even when a "C" line names it (a pseudo-terminal
// number that went away and was given to someone else).
#pragma once

#include <sys/types.h>

#include <string>

namespace kvt {

// Looks through the process table (procDir/<pid>/stat, field 7 tty_nr, the
// controlling terminal of the process's session) for device. A table that
// cannot be read answers false: the station then cannot tell, as on a
// system without /proc.
bool isControllingTerminal(dev_t device, const std::string& procDir = "/proc");

}  // namespace kvt
