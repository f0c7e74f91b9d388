// Test shorthands: the station's call, and the receive notification into
// it as the main loop runs it (a read failure cuts the pass short).
#pragma once

#include "app/station.h"
#include "calls/test_call.h"

namespace kvt::testing {

inline Call& callOf(Station& st) { return st.call; }

inline void serviceLink(Station& st) {
  if (st.call.serviceLink() == ReadOutcome::Failed) st.loop.restartPass = true;
}

inline void onSerialData(Station& st) {
  if (st.call.onSerialData() == ReadOutcome::Failed) st.loop.restartPass = true;
}

}  // namespace kvt::testing
