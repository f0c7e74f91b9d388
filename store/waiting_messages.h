// The messages a BBS listed whose text is not yet stored whole: the list in
// memory (Registration::waiting, for the BBS in Registration::bbsCall) and
// its "RF" file (format in store/read_queue.h), kept in step.
//
// The list in memory is the truth: a failed write of the file marks it
// unsaved (one KVT.ERR line per list) and the file is rewritten at the next
// save. A file that cannot be read is never rewritten, only appended to, so
// what it holds is not lost.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "store/registration_state.h"

namespace kvt {

class Journal;

// Failures are logged with line, the received line being handled.

// Makes the list that of bbsCall: another BBS's list is saved (when unsaved)
// and left to its own file; the file of bbsCall is read when the list is not
// already in memory, a message found twice kept once. False when that file
// could not be read (logged; the list is then empty and appended to only).
bool loadWaiting(Registration& reg, Files& files, Journal& journal, const std::string& bbsCall, std::string_view line);
// Rewrites the file from the list (a loaded, readable list only).
void saveWaiting(Registration& reg, Files& files, Journal& journal, std::string_view line);
// Appends one message to the file as it is listed.
void appendWaiting(Registration& reg, Files& files, Journal& journal, const ListedMessage& m, std::string_view line);
// Whether the BBS's message bbsNumber is in the list.
bool isWaiting(const Registration& reg, const std::string& bbsNumber);
// Message local/bbsNumber waits no more: it leaves the list, and the file at
// the next save.
void stopWaiting(Registration& reg, int local, const std::string& bbsNumber);

}  // namespace kvt
