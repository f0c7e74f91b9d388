// Registration of received messages: a header per listed message, then the
// text of each into its MSGn.DAT as the BBS answers the read commands.
//
// A header is written marked deleted ("D") and turns live only when its
// text reached the disk whole, so a crash, a full disk or a call cut short
// never leaves a live header with a text cut short. A message listed and
// not yet read whole waits for the next call to the same BBS
// (store/waiting_messages.h); the prompt after the last text ends the
// dialogue (store/dialogue_end.h).
#pragma once

#include <memory>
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

// The index for one operation: the list's open handle (station.reg.index),
// or one opened here into opened (null when it could not be opened, the
// error logged at place); doneWithIndex closes what was opened here.
RecordFile* useIndex(Station& station, std::unique_ptr<RecordFile>& opened, int place);
void doneWithIndex(Station& station, std::unique_ptr<RecordFile>& opened, int place);

}  // namespace kvt
