// The selected entry's queue of messages to send and its open request lists.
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
};

}  // namespace kvt
