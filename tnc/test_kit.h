// The TNC floor's test kit: the core kit with the TNC's set-up record and
// the line reader on the kit's link, as the station wires them.
#pragma once

#include "core/test_kit.h"
#include "tnc/receive_notification.h"
#include "tnc/tnc_setup_state.h"

namespace kvt {

struct TncKit : CoreKit {
  using CoreKit::CoreKit;

  TncSetup tnc;
  LineReader reader{link, clock, wire, journal, health, port};
};

}  // namespace kvt
