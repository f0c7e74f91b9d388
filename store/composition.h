// The "M" key: a new message, stored and queued for the selected BBS.
#pragma once

namespace kvt {

struct Station;

void composeMessage(Station& station);

}  // namespace kvt
