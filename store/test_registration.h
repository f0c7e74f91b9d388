// Tests' shorthand for registration driven from a whole test station, as
// the call's steps drive it.
#pragma once

#include <string>
#include <string_view>

#include "core/error_places.h"
#include "app/station.h"
#include "store/registration.h"
#include "store/waiting_messages.h"

namespace kvt {

inline Registrar registrarOf(Station& s) { return Registrar(s.reg, s.messageBase, s.io.files, s.journal, s.io.clock); }

inline void beginReading(Station& s, const std::string& bbsCall, std::string_view line = {}) {
  registrarOf(s).beginReading(s.profile, bbsCall, line);
}

inline void registerHeader(Station& s, std::string_view line, const std::string& bbsNumber) {
  registrarOf(s).registerHeader(s.profile, line, bbsNumber);
}

inline ReadStep registerBodyLine(Station& s, std::string_view line) {
  return registrarOf(s).registerBodyLine(s.wire, s.notices, s.profile, s.promptText, line);
}

inline void abandonMessageText(Station& s) { registrarOf(s).abandonMessageText(); }

// What the end of the dialogue does on the disk after the last text: the
// waiting list saved when behind, the batch closed (the bye itself is the
// call's, calls/dialogue_end.h).
inline void endReadingOnDisk(Station& s, std::string_view line) {
  if (s.reg.waitingUnsaved) saveWaiting(s.reg, s.io.files, s.journal, line);
  s.messageBase.closeBatch(place::kCloseBatch, line);
}

// A body line, the end's disk part after the last text.
inline ReadStep readBodyLine(Station& s, std::string_view line) {
  const ReadStep step = registerBodyLine(s, line);
  if (step == ReadStep::LastRead) endReadingOnDisk(s, line);
  return step;
}

}  // namespace kvt
