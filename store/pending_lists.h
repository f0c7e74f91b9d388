// The work of the selected schedule entry: its queue of messages to upload
// ("MF" + call), and its download and upload request lists ("DF", "UF").
#pragma once

#include <string>
#include <string_view>

#include "store/pending_list_state.h"

namespace kvt {

struct Station;

// "MF", "DF" or "UF" + the first six characters of the call, trailing blanks
// of a short call dropped.
std::string listFileName(std::string_view kind, std::string_view bbsCall);

// Wraps currentEntry, loads its lists, selects its profile, sets viaText and
// saves the selection. Ends the program (station.stopRequested) when the
// entry's software has no profile.
void selectEntry(Station& station);
// The current entry's software profile and its prompt text; when KVT.CNF has
// no profile of that software the program ends ("Software non previsto!").
// False then.
bool selectCurrentProfile(Station& station);

// The end of the message phase, in place of deleting the "MF" file: the
// numbers sent (slots 1 to pendingSendIndex - 1) leave the file. A file left
// without numbers is deleted and "KILL " + its name logged; otherwise it is
// rewritten with the numbers that remain (those that did not fit the table,
// or were queued meanwhile) and the next of them are loaded into the table.
// Returns true when it loaded more numbers to send.
bool finishPendingList(Station& station);

// A message of the table delivered (its BBS prompt came) or refused for good:
// its number leaves the "MF" file at once, so a call that breaks later, or
// the end of the program, cannot send it again. The slot is emptied (0).
void dropQueuedMessage(Station& station, int slot);
// A request of the "DF" or "UF" list served (or refused): its line leaves
// the file at once, for the same reason.
void dropServedRequest(Station& station, std::string_view kind, const std::string& request);
// Before a call: every phase that has not ended takes its list again from
// its file, which holds exactly what is still undelivered.
void resumeEntry(Station& station);

}  // namespace kvt
