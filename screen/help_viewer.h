// The "H" key: topics of KVT.HLP.
#pragma once

namespace kvt {

struct Station;

void showHelp(Station& station);

}  // namespace kvt
