// Test shorthands: the call on a test station's records, and the receive
// notification into it as the main loop runs it (a read failure cuts the
// pass short).
#pragma once

#include "app/station.h"
#include "app/station_call.h"
#include "calls/call.h"

namespace kvt::testing {

using kvt::callOf;

inline void serviceLink(Station& st) {
  if (callOf(st).serviceLink() == ReadOutcome::Failed) st.loop.restartPass = true;
}

inline void onSerialData(Station& st) {
  if (callOf(st).onSerialData() == ReadOutcome::Failed) st.loop.restartPass = true;
}

}  // namespace kvt::testing
