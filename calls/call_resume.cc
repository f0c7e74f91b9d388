#include "calls/call.h"

#include "store/pending_lists.h"

namespace kvt {

void Call::resumeCall() {
  TransferState& t = transfer_;
  t.tally = CallTally{};
  t.messageInFlight = 0;
  t.messageInFlightSlot = 0;
  t.uploadInFlight.clear();
  t.downloadInFlight.clear();
  t.messageText.reset();
  t.uploadFile.reset();
  dropDownloadFile();

  // The queue files hold exactly what is still undelivered: every phase
  // takes its list again, so work kept back by an earlier call of this run
  // (a file that could not be stored, a request queued with "I") goes now.
  CallState& call = call_;
  call.linkInDoubt = false;
  call.heldLines.clear();
  pending_.messagesDone = false;
  pending_.uploadsDone = false;
  pending_.downloadsDone = false;
  resumeEntry(schedule_, files_, pending_);
}

}  // namespace kvt
