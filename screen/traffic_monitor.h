// The traffic monitor: the TNC's monitor header lines become a table of the
// stations heard, drawn on the main screen.
#pragma once

#include <string>

#include "screen/traffic_state.h"

namespace kvt {

struct Station;

// Empties every row (frameCount 1), first free row 1.
void clearTrafficTable(TrafficTable& table);

// The monitor step on station.lineBuffer: reads the line and draws it; it
// never writes to the TNC (the caller has switched the monitor on). Returns
// true when the receive handler should go on reading characters, false when
// the notification ends here (a kind other than "K", the line left as is).
bool processMonitorLine(Station& station);
void showMonitorLine(Station& station);
void assignRow(Station& station, const std::string& source);
// The rate every 15 seconds (kind "K" only).
void updateFrameRate(Station& station);

// frameCount as its cell shows it from column 23: the number with its sign
// place right-aligned to column 26, then a blank; 1000 to 9999 fill the four
// columns without the sign place, and a larger count shows as 9999.
std::string frameCountText(int frameCount);

inline constexpr const char* kClickTune = "MSN64L50";
inline constexpr const char* kAlertTune = "MSN64L50AFA";

}  // namespace kvt
