// The selected entry's queue of messages to send, its open request lists,
// and which of the call's three phases (messages, downloads, uploads) have
// nothing more to do.
#pragma once

#include <array>
#include <memory>

#include "platform/files.h"

namespace kvt {

struct PendingList {
  static constexpr int kSlots = 20;
  std::array<int, kSlots + 1> pendingNumbers{};  // slots 1..20
  int pendingLoadIndex = 0;  // slot of the last number loaded
  int pendingSendIndex = 1;  // slot of the next number to send
  std::unique_ptr<TextReader> downloadList;  // "DF" + call, open from selection
  std::unique_ptr<TextReader> uploadList;    // "UF" + call
  // A phase is done when its list is delivered or there was none; selecting
  // the entry, a new call, or something newly queued opens it again.
  bool messagesDone = false;
  bool downloadsDone = false;
  bool uploadsDone = false;
};

}  // namespace kvt
