// Test shorthands: the call on a test station's records, and the receive
// notification into it as the main loop runs it (a read failure cuts the
// pass short).
#pragma once

#include "calls/call.h"
#include "app/station.h"

namespace kvt::testing {

inline Call callOf(Station& st) {
  return Call(CallParts{st.call, st.transfer, st.reader, st.wire, st.journal, st.notices, st.messageBase, st.reg,
                        st.pending, st.io.files, st.io.screen, st.io.clock, st.io.link, st.schedule, st.profile,
                        st.promptText, st.tnc,
                        TrafficMonitor(st.traffic, st.tune, st.config, st.io.screen, st.io.clock, st.io.tone,
                                       st.io.waiter)});
}

inline void serviceLink(Station& st) {
  if (callOf(st).serviceLink() == ReadOutcome::Failed) st.loop.restartPass = true;
}

inline void onSerialData(Station& st) {
  if (callOf(st).onSerialData() == ReadOutcome::Failed) st.loop.restartPass = true;
}

}  // namespace kvt::testing
