// The call as the station drives it: a Call on the station's records.
#pragma once

#include "calls/call.h"
#include "app/station.h"

namespace kvt {

inline Call callOf(Station& st) {
  return Call(CallParts{st.call, st.transfer, st.reader, st.wire, st.journal, st.notices, st.messageBase, st.reg,
                        st.pending, st.io.files, st.io.screen, st.io.clock, st.io.link, st.schedule, st.profile,
                        st.promptText, st.tnc, st.config.myCall,
                        TrafficMonitor(st.traffic, st.tune, st.config, st.io.screen, st.io.clock, st.io.tone,
                                       st.io.waiter)});
}

}  // namespace kvt
