// The "H" key: topics of KVT.HLP.
#pragma once

#include "core/journal.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/waiter.h"

namespace kvt {

// The help dialogue: the prompt, then each topic key's lines of KVT.HLP,
// until Escape. It draws over the whole screen and changes nothing else:
// the caller asks for the main screen again afterwards. A missing or empty
// KVT.HLP goes to KVT.ERR.
void showHelp(Screen& screen, Keyboard& keyboard, Waiter& waiter, Files& files, Journal& journal);

}  // namespace kvt
