// The page's plots as inline SVG: bar charts drawn from numbers alone, so
// no text from the air ever reaches them. Each is a figure with its title,
// the largest value on its axis and a tooltip on every bar.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/status_snapshot.h"

namespace kvt {

struct BarSeries {
  std::string name;   // the legend's word
  std::string color;  // a CSS colour
  std::vector<double> values;
};

// Bars over labels (one per slot; empty ones are not written on the axis),
// the series stacked on one another.
std::string barChart(std::string_view title, const std::vector<std::string>& labels,
                     const std::vector<BarSeries>& series);

// The page's four plots from the snapshot.
std::string callsPerDayPlot(const StatusSnapshot& s);
std::string messagesPerDayPlot(const StatusSnapshot& s);
std::string bytesPerCallPlot(const StatusSnapshot& s);
std::string framesPerHourPlot(const StatusSnapshot& s);

// Days of the plots per day (today last).
inline constexpr int kPlotDays = 30;
// Calls of the bytes plot (the last ones).
inline constexpr int kPlotCalls = 40;

}  // namespace kvt
