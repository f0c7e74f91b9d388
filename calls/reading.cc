// The reading phase of a call: each text line after "R n" goes to the
// message's file; the prompt after a text asks for the next one, and the
// prompt after the last one ends the dialogue.
#include <string>

#include "calls/call.h"
#include "store/registration.h"

namespace kvt {

void Call::readLine(const std::string& line) {
  const ReadStep step = registrar().registerBodyLine(wire_, notices_, profile_, promptText_, line);
  summary_.messagesRead = reg_.textsStored - readsStoredAtStart_;
  if (step == ReadStep::LastRead) endDialogue(line);
}

}  // namespace kvt
