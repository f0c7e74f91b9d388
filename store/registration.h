// Registration of received messages: a header per listed message, then the
// text of each into its MSGn.DAT as the BBS answers the read commands.
#pragma once

#include <string>

#include "store/registration_state.h"

namespace kvt {

struct Station;

// Highest message number handed out: numbers have at most four digits.
inline constexpr int kMaxMessageNumber = 9999;

// Before the list of a call to bbsCall (the index open in station.reg):
// takes up the messages that BBS listed earlier and that are not yet read
// whole (from memory, or from its "RF" file after a restart) and gives them
// the first slots, up to the call's 500.
void beginReading(Station& station, const std::string& bbsCall);
// Registers one message line of the list; bbsNumber is its number as the
// read command will carry it. A line past the call's slots, or whose header
// cannot be written, waits for the next call to the same BBS.
void registerHeader(Station& station, const std::string& line, const std::string& bbsNumber);
// Handles one line after the list: read command at a prompt, text otherwise,
// the bye after the last message. A text turns live at the prompt after it,
// when every line of it reached the disk.
void registerBodyLine(Station& station, const std::string& line);
// The call ended while a text was arriving: the text is not whole, so its
// file goes and the message waits for the next call to the same BBS.
void abandonMessageText(Station& station);

}  // namespace kvt
