// The screen floor's test kit: the core kit with the records the screens
// draw from (the settings, the schedule and its next call, the traffic
// table and the tuning aid) and the traffic monitor and main screen built
// from them as the station builds them.
#pragma once

#include <string>

#include "core/config.h"
#include "core/next_call.h"
#include "core/test_kit.h"
#include "screen/main_screen.h"
#include "screen/test_rows.h"
#include "screen/traffic_monitor.h"
#include "screen/traffic_state.h"

namespace kvt {

struct ScreenKit : CoreKit {
  using CoreKit::CoreKit;

  Config config;
  Schedule schedule;
  NextCall nextCall;
  TrafficTable traffic;
  MmlState tune;
  std::string version = "3.1 (900908)";

  // The screen tests' one-entry schedule (screen/test_rows.h).
  void useScreenEntry() { testing::useScreenEntry(schedule, nextCall); }
  TrafficMonitor monitor() { return TrafficMonitor(traffic, tune, config, screen, clock, tone, waiter); }
  void drawMainScreen() { kvt::drawMainScreen(screen, wire, monitor(), schedule, nextCall, version); }
};

}  // namespace kvt
