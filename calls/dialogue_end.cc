#include "calls/dialogue_end.h"

#include "core/error_places.h"
#include "core/journal.h"
#include "core/station.h"
#include "core/wire.h"
#include "store/waiting_messages.h"

namespace kvt {

void endDialogue(Station& station, std::string_view line) {
  Registration& reg = station.reg;
  if (reg.waitingUnsaved) saveWaiting(reg, station.io.files, station.journal, line);
  station.journal.log("B\r");
  station.call.step = Idle;
  station.wire.sendChars("B\r");
  station.wire.pause();
  station.messageBase.closeBatch(place::kCloseBatch, line);
}

}  // namespace kvt
