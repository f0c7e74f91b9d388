// Tests' shorthands on a whole station: the parts a test drives, built from
// the station as the program builds them (registration, composition, the
// traffic monitor and the main screen).
#pragma once

#include <string>
#include <string_view>

#include "app/station.h"
#include "desk/composition.h"
#include "screen/main_screen.h"
#include "screen/test_rows.h"
#include "screen/traffic_monitor.h"
#include "store/registration.h"

namespace kvt {

// Registration driven from the station, as the call's steps drive it.
inline Registrar registrarOf(Station& s) { return Registrar(s.reg, s.messageBase, s.io.files, s.journal, s.io.clock); }
inline void beginReading(Station& s, const std::string& bbsCall, std::string_view line = {}) {
  registrarOf(s).beginReading(s.profile, bbsCall, line);
}
inline void registerHeader(Station& s, std::string_view line, const std::string& bbsNumber) {
  registrarOf(s).registerHeader(s.profile, line, bbsNumber);
}
inline void abandonMessageText(Station& s) { registrarOf(s).abandonMessageText(); }

// The composition dialogue on the station, as the main loop's "M" key runs it.
inline bool composeMessage(Station& s) {
  Composer composer(s.io.screen, s.io.keyboard, s.io.waiter, s.io.files, s.messageBase, s.pending, s.journal);
  return composer.compose(s.config, s.routingDefault, s.schedule, s.stamps, s.io.clock, s.wire);
}

namespace testing {

// The screen tests' one-entry schedule on the station.
inline void useScreenEntry(Station& s) { useScreenEntry(s.schedule, s.nextCall); }

// The station's traffic monitor, on its table and its platform parts.
inline TrafficMonitor monitorOf(Station& s) {
  return TrafficMonitor(s.traffic, s.tune, s.config, s.io.screen, s.io.clock, s.io.tone, s.io.waiter);
}

// The main screen as the station draws it.
inline void drawMainScreenOf(Station& s) {
  drawMainScreen(s.io.screen, s.wire, monitorOf(s), s.schedule, s.nextCall, s.version);
}

}  // namespace testing
}  // namespace kvt
