// The start of every call: what an earlier call of this run left half done
// is taken up again from what is still undelivered.
#pragma once

namespace kvt {

struct Station;

// A message, upload or download counts as done only once the BBS's prompt
// after it arrived; a message read counts as read only once the prompt
// after its text arrived. Anything caught in between when a call ended
// (time-out, Busy, Failure, retry count exceeded) goes again: the queue
// files are taken again as they stand, a partly received file or message
// text is thrown away and that message is asked for again.
void resumeCall(Station& station);

}  // namespace kvt
