// Registration of received messages: a header per listed message, then the
// text of each into its MSGn.DAT as the BBS answers the read commands.
#pragma once

#include <string>

#include "store/registration_state.h"

namespace kvt {

struct Station;

// Highest message number handed out: numbers have at most four digits.
inline constexpr int kMaxMessageNumber = 9999;

// Registers one list line when verdict says it is a message line.
void registerHeader(Station& station, const std::string& line, bool verdict);
// Handles one line after the list: read command at a prompt, text otherwise,
// the bye after the last message.
void registerBodyLine(Station& station, const std::string& line);
// Syncs and closes the text file being read, if any.
void closeMessageFile(Station& station);

}  // namespace kvt
