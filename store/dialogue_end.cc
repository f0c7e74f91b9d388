/*
 * Ends the dialogue with the BBS: saves the waiting list if it has unsaved changes, sends the bye,
 * then clears the dirty flag in the index.
 */
#include "store/dialogue_end.h"

#include <memory>

#include "core/error_places.h"
#include "core/journal.h"
#include "core/station.h"
#include "core/wire.h"
#include "store/message_index.h"
#include "store/registration.h"
#include "store/waiting_messages.h"

namespace kvt {

void endDialogue(Station& station) {
  Registration& reg = station.reg;
  if (reg.waitingUnsaved) saveWaiting(station);
  station.journal.log("B\r");
  station.call.step = Idle;
  station.wire.sendChars("B\r");
  station.wire.pause();

  std::unique_ptr<RecordFile> opened;
  RecordFile* index = useIndex(station, opened, place::kCloseBatch);
  // The bye has already gone; the batch just stays marked open.
  if (index == nullptr) return;
  ControlRecord control;
  // Read before the write, so that the other control fields survive.
  int err = readControl(*index, control);
  if (err == 0) {
    control.dirtyFlag = "0";
    err = writeControl(*index, control);
  }
  if (err != 0) station.journal.error(err, place::kCloseBatch, station.lineBuffer, kIndexName);
  doneWithIndex(station, opened, place::kCloseBatch);
}

}  // namespace kvt
