#include "calls/call.h"

#include "core/journal.h"
#include "core/wire.h"
#include "tnc/tnc_link.h"

namespace kvt {

void Call::endDialogue(std::string_view line) {
  registrar().endReading(line, [this] {
    journal_.log("B\r");
    call_.byeSent = true;
    setPhase(CallPhase::Bye);
    enter(Step::Idle);
    wire_.sendChars("B\r");
    wire_.pause();
  }, [this] {
    // What the BBS listed is not all on the disk: with no bye its session
    // is not done, and the next call gets the same list.
    breakOffOnDisk();
  });
}

void Call::breakOffOnDisk() {
  endCall(CallEnd::DiskError);
  hangUp(wire_, HangUp::AfterFailure);
  reportEnd();
}

}  // namespace kvt
