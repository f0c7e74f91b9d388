// The "I" key: the operator queues files to fetch from or send to the BBS
// of the selected entry.
#pragma once

namespace kvt {

struct Station;

void requestTransfers(Station& station);

}  // namespace kvt
