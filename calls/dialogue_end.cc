#include "calls/call.h"

#include "core/journal.h"
#include "core/wire.h"

namespace kvt {

void Call::endDialogue(std::string_view line) {
  registrar().endReading(line, [this] {
    journal_.log("B\r");
    transfer_.tally.byeSaid = true;
    enter(Step::Idle);
    wire_.sendChars("B\r");
    wire_.pause();
  });
}

}  // namespace kvt
