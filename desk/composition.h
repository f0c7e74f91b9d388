// The "M" key: a new message, stored and queued for the selected BBS.
// Returns true when a message was queued (the caller gives the next call a
// message phase); false when the operator left or it could not be stored.
#pragma once

namespace kvt {

struct Station;

bool composeMessage(Station& station);

}  // namespace kvt
