// The store floor's test kit: the core kit with the message base over the
// kit's files and the records the store's parts are handed (the settings,
// the schedule and the selected entry's profile, registration, the pending
// lists, housekeeping), as the station holds them.
#pragma once

#include <string>

#include "core/config.h"
#include "core/next_call.h"
#include "core/test_kit.h"
#include "store/base_numbers.h"
#include "store/housekeeping_state.h"
#include "store/message_base.h"
#include "store/pending_list_state.h"
#include "store/registration_state.h"

namespace kvt {

struct StoreKit : CoreKit {
  using CoreKit::CoreKit;

  Config config;
  Schedule schedule;
  NextCall nextCall;
  const SoftwareProfile* profile = nullptr;  // of the current entry
  std::string promptText;
  MessageBase messageBase{files, journal};
  Registration reg;
  PendingList pending;
  Housekeeping housekeeping;

  // What the numbering of the base (expiry, packing) is handed.
  BaseNumbers numbers() { return BaseNumbers{files, journal, schedule, pending, reg}; }
};

}  // namespace kvt
