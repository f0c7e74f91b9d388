// Tests' shorthand for registration driven from the store's kit, as the
// call's steps drive it.
#pragma once

#include <string>
#include <string_view>

#include "core/error_places.h"
#include "store/registration.h"
#include "store/test_kit.h"

namespace kvt {

inline Registrar registrarOf(StoreKit& k) { return Registrar(k.reg, k.messageBase, k.files, k.journal, k.clock); }

inline void beginReading(StoreKit& k, const std::string& bbsCall, std::string_view line = {}) {
  registrarOf(k).beginReading(k.profile, bbsCall, line);
}

inline void registerHeader(StoreKit& k, std::string_view line, const std::string& bbsNumber) {
  registrarOf(k).registerHeader(k.profile, line, bbsNumber);
}

inline ReadStep registerBodyLine(StoreKit& k, std::string_view line) {
  return registrarOf(k).registerBodyLine(k.wire, k.notices, k.profile, k.promptText, line);
}

inline void abandonMessageText(StoreKit& k) { registrarOf(k).abandonMessageText(); }

// A body line, and after the last text the end of the reading as the call
// ends it (the bye, which is the call's, left out).
inline ReadStep readBodyLine(StoreKit& k, std::string_view line) {
  const ReadStep step = registerBodyLine(k, line);
  if (step == ReadStep::LastRead) registrarOf(k).endReading(line, [] {}, [] {});
  return step;
}

}  // namespace kvt
