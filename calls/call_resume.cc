#include "calls/call_resume.h"

#include "core/station.h"
#include "store/pending_lists.h"

namespace kvt {

void resumeCall(Station& station) {
  TransferState& t = station.transfer;
  Files& files = station.io.files;
  t.messageInFlight = 0;
  t.messageInFlightSlot = 0;
  t.uploadInFlight.clear();
  t.downloadInFlight.clear();
  t.messageText.reset();
  t.uploadFile.reset();
  if (t.downloadFile) {
    t.downloadFile->close();
    t.downloadFile.reset();
    files.remove(t.downloadTempName);
  }
  t.downloadError = 0;

  // The queue files hold exactly what is still undelivered: every phase
  // takes its list again, so work kept back by an earlier call of this run
  // (a file that could not be stored, a request queued with "I") goes now.
  CallState& call = station.call;
  call.linkInDoubt = false;
  call.heldLines.clear();
  station.pending.messagesDone = false;
  station.pending.uploadsDone = false;
  station.pending.downloadsDone = false;
  resumeEntry(station.schedule, station.io.files, station.pending);
}

}  // namespace kvt
