#include "calls/call_resume.h"

#include "core/station.h"
#include "store/message_index.h"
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

  Registration& reg = station.reg;
  if (reg.readInFlight && reg.readIndex > 1) {
    if (reg.messageFile) reg.messageFile->close();
    reg.messageFile.reset();
    reg.messageFileName.clear();
    --reg.readIndex;
    // Its header stays; the text is read again, whole, at the next call.
    files.remove(messageFileName(reg.localNumbers[static_cast<size_t>(reg.readIndex)]));
  }
  reg.readInFlight = false;

  resumeEntry(station);
}

}  // namespace kvt
