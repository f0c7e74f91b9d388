#include "calls/call.h"

#include <limits>
#include <string>

#include "core/config.h"
#include "core/journal.h"
#include "core/wire.h"

namespace kvt {
const std::string* Call::pagerOf() const {
  if (!call_.callActive || wire_.receive() != ReceiveMode::On || profile_ == nullptr) return nullptr;
  const std::string& text = profile_->pagerText;
  return text.empty() ? nullptr : &text;
}

namespace {

bool endsWith(std::string_view line, const std::string& tail) {
  return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void Call::watchPager() {
  PagerWatch& watch = call_.pager;
  const std::string* text = pagerOf();
  const std::string_view line = reader_.partial();
  if (text == nullptr || !endsWith(line, *text)) {
    watch.seen = false;
    return;
  }
  const double now = clock_.monotonic();
  // Any byte since the last look (the line grew, or another line ends the
  // same way): the quiet period starts again.
  if (!watch.seen || watch.bytes != reader_.bytesReceived()) {
    watch = PagerWatch{true, reader_.bytesReceived(), now};
    return;
  }
  if (now < watch.since + kPagerQuietSeconds) return;
  // The whole line left without its end is the pager's (fbb starts it on a
  // line of its own): shown and logged as received, then gone, so the page
  // that follows starts a line of its own.
  watch.seen = false;
  const std::string shown(line);
  reader_.dropPartial();
  screen_.printLine(shown);
  journal_.log(shown);
  wire_.sendLine(profile_->pageKey);
  call_.lastActivity = now;
}

double Call::pagerDeadline() const {
  const PagerWatch& watch = call_.pager;
  if (!watch.seen || pagerOf() == nullptr) return std::numeric_limits<double>::infinity();
  return watch.since + kPagerQuietSeconds;
}

}  // namespace kvt
