// Selecting the schedule's current entry on the station's records: its
// queues, its profile and prompt, the route shown on the next-call line.
#pragma once

#include "app/station.h"
#include "store/pending_lists.h"

namespace kvt {

inline EntrySelection selectEntryOf(Station& st) {
  EntrySelection selection = selectEntry(st.schedule, st.config, st.io.files, st.journal, st.pending, st.profile,
                                         st.promptText, st.messageBase);
  if (selection.profileFound) st.nextCall.viaText = selection.viaText;
  return selection;
}

}  // namespace kvt
