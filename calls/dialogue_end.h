// The end of a call's dialogue: after the last message is read, the bye.
#pragma once

#include <string_view>

namespace kvt {

struct Station;

// Called at the prompt after the last text (line, the prompt received),
// with every text on the disk: the waiting messages' file is rewritten when
// it is behind, "B" CR is logged and sent (then the pause after a send), the
// call's step turns Idle, and the batch of headers is marked closed in the
// ControlRecord (dirtyFlag "0"), so the next start-up need not check the
// index. Errors are logged; the bye goes out whatever the disk says.
void endDialogue(Station& station, std::string_view line);

}  // namespace kvt
