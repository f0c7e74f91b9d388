// Registration of received messages: a header per listed message, then the
// text of each into its MSGn.DAT as the BBS answers the read commands.
#pragma once

#include <string>

#include "store/registration_state.h"

namespace kvt {

struct Station;

// Highest message number handed out: numbers have at most four digits.
inline constexpr int kMaxMessageNumber = 9999;

// Registers one list line when verdict says it is a message line; its BBS
// number is the line's first five characters.
void registerHeader(Station& station, const std::string& line, bool verdict);
// The same with the BBS number as the list's layout gives it (the digits
// alone for a profile with NUM).
void registerHeader(Station& station, const std::string& line, bool verdict, const std::string& bbsNumber);
// Handles one line after the list: read command at a prompt, text otherwise,
// the bye after the last message.
void registerBodyLine(Station& station, const std::string& line);
// Syncs and closes the text file being read, if any.
void closeMessageFile(Station& station);

}  // namespace kvt
