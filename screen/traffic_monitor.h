// The traffic monitor: the TNC's monitor header lines become a table of the
// stations heard, drawn on the main screen.
#pragma once

#include <string>
#include <string_view>

#include "core/config.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/tone.h"
#include "platform/waiter.h"
#include "screen/traffic_state.h"

namespace kvt {

// Empties every row (frameCount 1), first free row 1.
void clearTrafficTable(TrafficTable& table);

// The traffic monitor at work: keeps the table of the stations heard and
// draws it on the main screen (the traffic rows and the frame rate of row
// 2), with the click of each frame and the alert of a busy channel when
// the configuration's BEEP asks for sound. It only reads lines and draws;
// it never writes to the TNC. Only kind "K" has a monitor.
class TrafficMonitor {
 public:
  TrafficMonitor(TrafficTable& table, MmlState& tune, const Config& config, Screen& screen, const Clock& clock,
                 ToneOutput& tone, Waiter& waiter)
      : table_(table), tune_(tune), config_(config), screen_(screen), clock_(clock), tone_(tone), waiter_(waiter) {}

  // The monitor step on a received line: reads it and draws it (the caller
  // has switched the monitor on). Returns true when the receive handler
  // should go on reading characters, the line then emptied; false when the
  // notification ends here (a kind other than "K", the line left as is).
  bool processMonitorLine(std::string& line);
  // The rate every 15 seconds (kind "K" only).
  void updateFrameRate();
  // Whether the main screen shows the table (kind "K"), and the table.
  bool shown() const { return config_.tncKind == 'K'; }
  const TrafficTable& table() const { return table_; }

 private:
  void play(std::string_view tune);
  void showMonitorLine(std::string& line);
  void showHeader(std::string_view line);
  void assignRow(const std::string& source);
  void drawHeaderRow(const std::string& destination, std::string_view sequence);

  TrafficTable& table_;
  MmlState& tune_;
  const Config& config_;
  Screen& screen_;
  const Clock& clock_;
  ToneOutput& tone_;
  Waiter& waiter_;
};

// frameCount as its cell shows it from column 23: the number with its sign
// place right-aligned to column 26, then a blank; 1000 to 9999 fill the four
// columns without the sign place, and a larger count shows as 9999.
std::string frameCountText(int frameCount);

inline constexpr const char* kClickTune = "MSN64L50";
inline constexpr const char* kAlertTune = "MSN64L50AFA";

}  // namespace kvt
