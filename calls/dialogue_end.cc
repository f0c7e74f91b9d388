#include "calls/call.h"

#include "core/error_places.h"
#include "core/journal.h"
#include "core/wire.h"
#include "store/waiting_messages.h"

namespace kvt {

void Call::endDialogue(std::string_view line) {
  Registration& reg = reg_;
  if (reg.waitingUnsaved) saveWaiting(reg, files_, journal_, line);
  journal_.log("B\r");
  transfer_.tally.byeSaid = true;
  enter(Step::Idle);
  wire_.sendChars("B\r");
  wire_.pause();
  base_.closeBatch(place::kCloseBatch, line);
}

}  // namespace kvt
