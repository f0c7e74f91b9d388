#include "calls/pager.h"

#include <limits>
#include <string>

#include "core/config.h"
#include "core/journal.h"
#include "core/station.h"
#include "core/wire.h"

namespace kvt {
namespace {

const std::string* pagerOf(const Station& station) {
  if (!station.call.callActive || station.wire.receive() != ReceiveMode::On || station.profile == nullptr) return nullptr;
  const std::string& text = station.profile->pagerText;
  return text.empty() ? nullptr : &text;
}

bool endsWith(std::string_view line, const std::string& tail) {
  return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void watchPager(Station& station) {
  PagerWatch& watch = station.call.pager;
  const std::string* text = pagerOf(station);
  const std::string_view line = station.reader.partial();
  if (text == nullptr || !endsWith(line, *text)) {
    watch.seen = false;
    return;
  }
  const double now = station.io.clock.monotonic();
  // Any byte since the last look (the line grew, or another line ends the
  // same way): the quiet period starts again.
  if (!watch.seen || watch.bytes != station.reader.bytesReceived()) {
    watch = PagerWatch{true, station.reader.bytesReceived(), now};
    return;
  }
  if (now < watch.since + kPagerQuietSeconds) return;
  // The whole line left without its end is the pager's (fbb starts it on a
  // line of its own): shown and logged as received, then gone, so the page
  // that follows starts a line of its own.
  watch.seen = false;
  const std::string shown(line);
  station.reader.dropPartial();
  station.io.screen.printLine(shown);
  station.journal.log(shown);
  station.wire.sendLine(station.profile->pageKey);
  station.call.lastActivity = now;
}

double pagerDeadline(const Station& station) {
  const PagerWatch& watch = station.call.pager;
  if (!watch.seen || pagerOf(station) == nullptr) return std::numeric_limits<double>::infinity();
  return watch.since + kPagerQuietSeconds;
}

}  // namespace kvt
