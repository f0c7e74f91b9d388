// The main screen: title, traffic table frame or banner, next-call line,
// key legend.
#pragma once

#include <string>
#include <string_view>

#include "core/config.h"
#include "core/next_call.h"
#include "core/wire.h"
#include "platform/screen.h"
#include "screen/traffic_monitor.h"

namespace kvt {

// The whole main screen on a cleared screen: the title with the version,
// the traffic table with its rows (kind "K") or the banner, the key legend,
// the next-call line and the frame rate. Ends with the receive notification
// on. The caller marks the screen valid. The monitor is a handle on the
// station's table, passed by value.
void drawMainScreen(Screen& screen, Wire& wire, TrafficMonitor monitor, const Schedule& schedule, const NextCall& next,
                    std::string_view version);

// The key legend of row 23, exactly 80 bytes.
const std::string& keyLegend();

}  // namespace kvt
