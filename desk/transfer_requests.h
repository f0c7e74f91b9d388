// The "I" key: the operator queues files to fetch from or send to the BBS
// of the selected entry.
#pragma once

#include "core/config.h"
#include "core/journal.h"
#include "core/notices.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/waiter.h"
#include "store/pending_list_state.h"

namespace kvt {

// The dialogue for the current entry: "D" or "U", then the requests, one a
// line, into its "DF"/"UF" list (an empty list is removed). The new list
// replaces the one the phases had open in pending: it is opened again from
// its first request, or left closed when it is gone or cannot be opened.
// Returns the kind whose list was replaced ('D' or 'U'), or 0 when none was
// (Enter alone, no entry, a list that could not be created): the caller
// then reopens that phase, which has work while its list is open.
// The new list takes the name only once it is on the disk whole, so a
// dialogue cut short (a crash, a failing disk) leaves the old list whole.
// Failures go to KVT.ERR, and one that keeps the old list puts up the disk
// notice; the dialogue goes on.
char requestTransfers(Screen& screen, Keyboard& keyboard, Waiter& waiter, Files& files, Journal& journal,
                      Notices& notices, const Schedule& schedule, PendingList& pending);

}  // namespace kvt
