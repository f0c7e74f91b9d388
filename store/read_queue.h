// "RF" + call: the messages a BBS listed that are not yet read whole, kept
// so that a crash, a full disk, a call cut short or a list longer than the
// call's slots loses none of them (a BBS that lists only new messages never
// offers them again).
//
// File format. Text lines ended CR LF, one line per waiting message, in the
// order the BBS listed them:
//
//   <local>:<bbs number>:<list line>
//
//   local        decimal local message number, 0 when none was given yet
//   bbs number   the BBS's number as it goes back in the read command
//                ("R " + it), kept whole with its blanks; a ":" in it is
//                written %3A and a "%" %25
//   list line    the list line as registration received it, to its end
//                (it may hold ":"); its header fields are taken from it
//
// A local number n above 0 names the header that registration wrote for this
// message: it stays marked deleted ("D") until the text is stored whole,
// then turns live and the line leaves the file. A reader that finds header
// n live (text stored, the file not yet rewritten) or not carrying n (the
// header never reached the disk, or the index was rebuilt) treats the line
// as done or as local 0. So a tool that renumbers the local messages may
// rewrite the numbers here, or set them to 0: the message then gets a new
// header from its list line when it is next read.
//
// The bytes a text line cannot hold (CR, LF, Ctrl-Z) are kept as blanks. A
// line that does not parse is dropped. The file is deleted when no message
// waits; it is rewritten whole through a synced temporary file, and appended
// to (synced) as each list line arrives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "store/registration_state.h"

namespace kvt {

// "RF" + the first six characters of the call, as the MF/DF/UF files.
std::string readQueueName(std::string_view bbsCall);

std::string encodeListedMessage(const ListedMessage& m);
// False when the line is not one of this file's lines.
bool decodeListedMessage(std::string_view line, ListedMessage& out);

// Each returns 0 or an error number. A missing file loads as empty.
int loadReadQueue(Files& files, std::string_view bbsCall, std::vector<ListedMessage>& out);
int saveReadQueue(Files& files, std::string_view bbsCall, const std::vector<ListedMessage>& queue);
int appendReadQueue(Files& files, std::string_view bbsCall, const ListedMessage& m);

// A field of a line the station writes, where ":" ends the field: ":" is
// written %3A and "%" %25 (CR, LF and Ctrl-Z as blanks); read back as it was.
void appendEscapedNumber(std::string& out, std::string_view number);
std::string unescapedNumber(std::string_view field);

}  // namespace kvt
