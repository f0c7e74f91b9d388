// Copies: which listed messages the station does not read. Its own (the
// sender is the station's call: the BBS lists back what was just sent to
// it) and one the base already holds: the same sender, addressee, route,
// title and size as its list line gives them (the same bulletin carried by
// another BBS of the schedule).
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/files.h"
#include "store/message_index.h"

namespace kvt {

// What makes two headers one message: sender, addressee, route (without
// its "@"), title and size, blanks around each dropped, letters in upper case.
std::string copyKey(const MessageHeader& h);

// The keys of every live header of the open index into out.
void collectCopyKeys(RecordFile& index, std::unordered_set<std::string>& out);

// Whether a listed sender is the station's call: SSIDs and letter case aside;
// an empty call is no station's.
bool sameStation(std::string_view listedFrom, std::string_view myCall);

}  // namespace kvt
