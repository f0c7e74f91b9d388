/*
 * Turns a status snapshot into SVG bar charts. The four plot functions reduce the snapshot to
 * labels and series of numbers, with one value for each label, and hand them to barChart, which
 * does all the scaling and drawing. The two plots per day sort calls into day slots by their
 * start, the bytes plot takes the last calls one by one, and the frames plot takes its hourly
 * counts as they come. No state is kept between calls.
 */
#include "web/plots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "web/html_text.h"

namespace kvt {
namespace {

// Sizes in viewBox units, not pixels. The margins hold the axis amount at the left and the labels
// below; what remains for the bars is 600 - 44 = 556 wide and 180 - 22 - 8 = 150 high.
constexpr double kWidth = 600;
constexpr double kHeight = 180;
constexpr double kLeft = 44;
constexpr double kBottom = 22;
constexpr double kTop = 8;

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// Shortens large values for the axis and the tooltips: 9999 stays "9999", 12345 gives "12k",
// 1500000 gives "1.5M". The unit is chosen before rounding, so 999999 gives "1000k".
std::string amount(double v) {
  char buf[32];
  if (v >= 1e6) {
    std::snprintf(buf, sizeof buf, "%.1fM", v / 1e6);
  } else if (v >= 1e4) {
    std::snprintf(buf, sizeof buf, "%.0fk", v / 1e3);
  } else {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  }
  return buf;
}

// Takes a whole day number, as got by dividing seconds by 86400; multiplying back gives the first
// second of that day.
std::string dayLabel(int64_t day) {
  const WallTime w = wallTimeOf(day * 86400);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d", w.day, w.month);
  return buf;
}

}  // namespace

std::string barChart(std::string_view title, const std::vector<std::string>& labels,
                     const std::vector<BarSeries>& series) {
  const size_t slots = labels.size();
  // The axis must hold the highest stack, not the highest single value: 3 and 2 in one slot make
  // top 5, and each unit is then 150 / 5 = 30 high. Negative and absent values count as 0, here
  // and in the drawing loop, or the bars would not fit the scale.
  double top = 0;
  for (size_t i = 0; i < slots; ++i) {
    double sum = 0;
    for (const BarSeries& s : series) sum += i < s.values.size() ? std::max(0.0, s.values[i]) : 0.0;
    top = std::max(top, sum);
  }
  // With no data at all the scale is 0 instead of a division by zero; the chart still gets its
  // base line and its title.
  const double scale = top > 0 ? (kHeight - kBottom - kTop) / top : 0;
  const double slot = slots ? (kWidth - kLeft) / static_cast<double>(slots) : 0;
  std::string out = "<figure><figcaption>" + ownHtml(title);
  for (const BarSeries& s : series)
    out += " <span class=\"key\" style=\"background:" + ownHtml(s.color) + "\"></span>" + ownHtml(s.name);
  out += "</figcaption><svg viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) +
         "\" role=\"img\" aria-label=\"" + ownHtml(title) + "\" preserveAspectRatio=\"none\">";
  const double base = kHeight - kBottom;
  out += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(base) + "\" x2=\"" + num(kWidth) + "\" y2=\"" + num(base) +
         "\" stroke=\"#888\"/>";
  out += "<text x=\"" + num(kLeft - 4) + "\" y=\"" + num(kTop + 8) + "\" text-anchor=\"end\">" + amount(top) +
         "</text><text x=\"" + num(kLeft - 4) + "\" y=\"" + num(base) + "\" text-anchor=\"end\">0</text>";
  for (size_t i = 0; i < slots; ++i) {
    // SVG's y grows downwards, so each bar moves y up by its height and the next series starts
    // where this one ended. The first series lies at the bottom.
    double y = base;
    // A bar fills the middle 80% of its slot, with a tenth left free on either side.
    const double x = kLeft + slot * static_cast<double>(i) + slot * 0.1;
    for (const BarSeries& s : series) {
      const double v = i < s.values.size() ? std::max(0.0, s.values[i]) : 0.0;
      if (v <= 0) continue;
      const double h = v * scale;
      y -= h;
      out += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(slot * 0.8) + "\" height=\"" + num(h) +
             "\" fill=\"" + ownHtml(s.color) + "\"><title>" + ownHtml(labels[i]) + " " + ownHtml(s.name) + ": " +
             amount(v) + "</title></rect>";
    }
    // The last label ends at the right edge, so it is never cut.
    const bool lastOne = i + 1 == slots;
    // Up to 12 slots each label is written; beyond that about six and the last. 30 slots give a
    // step of 5: labels 0, 5, 10, 15, 20, 25 and 29. The test for 12 comes first, so slots / 6 is
    // at least 2 when it divides.
    if (!labels[i].empty() && (slots <= 12 || i % (slots / 6) == 0 || lastOne))
      out += "<text x=\"" + num(lastOne ? kWidth : x + slot * 0.4) + "\" y=\"" + num(kHeight - 6) +
             "\" text-anchor=\"" + (lastOne ? "end" : "middle") + "\">" + ownHtml(labels[i]) + "</text>";
  }
  out += "</svg></figure>\n";
  return out;
}

std::string callsPerDayPlot(const StatusSnapshot& s) {
  const int64_t today = s.now / 86400;
  std::vector<std::string> labels;
  // Oldest day first, so index 29 is today; the slot computed for a call below must follow the
  // same order.
  for (int i = kPlotDays - 1; i >= 0; --i) labels.push_back(dayLabel(today - i));
  BarSeries done{"riuscite", "#2a8", std::vector<double>(kPlotDays, 0)};
  BarSeries failed{"fallite", "#d44", std::vector<double>(kPlotDays, 0)};
  for (const CallSummary& c : s.calls) {
    const int64_t ago = today - c.start / 86400;
    // Keeps the index within the vectors: a start on a later day than now, or 30 or more days
    // back, is left out. 0 days ago gives slot 29, 29 days ago slot 0.
    if (ago < 0 || ago >= kPlotDays) continue;
    const auto at = static_cast<size_t>(kPlotDays - 1 - ago);
    (callDone(c.end) ? done : failed).values[at] += 1;
  }
  return barChart("Chiamate al giorno (30 giorni)", labels, {done, failed});
}

std::string messagesPerDayPlot(const StatusSnapshot& s) {
  const int64_t today = s.now / 86400;
  std::vector<std::string> labels;
  for (int i = kPlotDays - 1; i >= 0; --i) labels.push_back(dayLabel(today - i));
  BarSeries read{"letti", "#36c", std::vector<double>(kPlotDays, 0)};
  BarSeries sent{"inviati", "#c80", std::vector<double>(kPlotDays, 0)};
  // A call counts wholly on the day it started, even when it ran past midnight.
  for (const CallSummary& c : s.calls) {
    const int64_t ago = today - c.start / 86400;
    if (ago < 0 || ago >= kPlotDays) continue;
    const auto at = static_cast<size_t>(kPlotDays - 1 - ago);
    read.values[at] += c.messagesRead;
    sent.values[at] += c.messagesSent;
  }
  return barChart("Messaggi letti e inviati al giorno", labels, {read, sent});
}

std::string bytesPerCallPlot(const StatusSnapshot& s) {
  const size_t n = std::min(s.calls.size(), static_cast<size_t>(kPlotCalls));
  // Always kPlotCalls slots, the calls at the right: a bar keeps its width
  // from the first call on.
  std::vector<std::string> labels(static_cast<size_t>(kPlotCalls) - n);
  // The padding of both series must be as long as that of the labels, as barChart pairs them by
  // index. With 3 calls there are 37 empty slots, then the 3 calls in slots 37 to 39.
  BarSeries in{"ricevuti", "#36c", std::vector<double>(labels.size(), 0)};
  BarSeries out{"inviati", "#c80", std::vector<double>(labels.size(), 0)};
  for (size_t i = s.calls.size() - n; i < s.calls.size(); ++i) {
    const CallSummary& c = s.calls[i];
    labels.push_back(dayLabel(c.start / 86400));
    in.values.push_back(static_cast<double>(c.bytesIn));
    out.values.push_back(static_cast<double>(c.bytesOut));
  }
  return barChart("Byte per chiamata (ultime " + std::to_string(kPlotCalls) + ")", labels, {in, out});
}

std::string framesPerHourPlot(const StatusSnapshot& s) {
  std::vector<std::string> labels;
  const size_t n = s.framesPerHour.size();
  const int64_t hour = s.now / 3600;
  BarSeries frames{"trame", "#666", {}};
  for (size_t i = 0; i < n; ++i) {
    // The last count belongs to the current hour and the first to n - 1 hours before. The cast
    // comes before the subtraction to keep it signed.
    const int64_t h = hour - static_cast<int64_t>(n - 1 - i);
    char buf[8];
    // The double remainder keeps the hour within 0 to 23 even for a negative h, so the text fits
    // the 8 bytes.
    std::snprintf(buf, sizeof buf, "%02dh", static_cast<int>(((h % 24) + 24) % 24));
    labels.emplace_back(buf);
    frames.values.push_back(s.framesPerHour[i]);
  }
  return barChart("Trame ascoltate all'ora (48 ore)", labels, {frames});
}

}  // namespace kvt
