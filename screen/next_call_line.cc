#include "screen/next_call_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/config.h"
#include "core/draw.h"
#include "core/journal.h"
#include "core/station.h"
#include "core/text.h"
#include "core/wire.h"
#include "screen/main_screen.h"

namespace kvt {

namespace {

// The line put together on the stack, a row's worth: what runs past the row
// is never shown.
using RowText = FixedText<Screen::kCols>;

// The last two characters of a number's text with its sign place ("7" -> " 7").
std::string lastTwo(long long n) {
  const std::string text = numberText(n);
  return text.substr(text.size() - 2);
}

void wrapMinute(LoopState& loop) {
  if (loop.callMinute < 0) loop.callMinute = 59;
  if (loop.callMinute > 59) loop.callMinute = 0;
}

}  // namespace

void drawNextCallLine(Station& station) {
  static const ScheduleEntry kNoEntry{};
  const Schedule& schedule = station.schedule;
  // The entry whose call comes next; the current one unless the schedule
  // named another.
  const int shown = station.loop.nextCallEntry;
  const bool other = shown >= 1 && shown != schedule.currentEntry && static_cast<size_t>(shown) <= schedule.entries.size();
  const int number = other ? shown : schedule.currentEntry;
  const ScheduleEntry& entry = other ? schedule.entries[static_cast<size_t>(shown - 1)]
                               : schedule.entries.empty() ? kNoEntry
                                                          : schedule.current();
  const std::string otherVia = viaNodeText(entry);
  RowText line;
  line.append(" Mi colleghero' con");
  line.append(numberField(number));
  line.appendFit(entry.bbsCall, 8);
  line.append(" (");
  line.appendFit(entry.software, 8);
  line.appendFit(other ? otherVia : station.loop.viaText, 14);
  line.append("alle ");
  line.append(station.loop.nextCallTime);
  line.append("  ");
  writeClipped(station.io.screen, 22, 1, line.view(), Attr::Bright);
  station.wire.receiveOn();
}

void buildNextCallTime(Station& station) {
  LoopState& loop = station.loop;
  wrapMinute(loop);
  // The seconds are the last two digits of the whole "MMSS" value; a value
  // with a fraction or a sign would give a text the clock never shows, so
  // only the digits of its whole part count.
  const double value = std::isfinite(loop.callMinSecValue) ? std::fabs(loop.callMinSecValue) : 0.0;
  const long long seconds = static_cast<long long>(std::fmod(std::floor(value), 100.0));
  loop.nextCallTime = lastTwo(loop.nextCallHour % 100) + ":" + lastTwo(loop.callMinute) + ":" + lastTwo(seconds);
  for (char& c : loop.nextCallTime) {
    if (c == ' ') c = '0';
  }
}

void normaliseNextCallTime(Station& station) {
  wrapMinute(station.loop);
  for (char& c : station.loop.nextCallTime) {
    if (c == ' ') c = '0';
  }
}

void adjustCallMinute(Station& station) {
  buildNextCallTime(station);
  writeClipped(station.io.screen, 22, 60, station.loop.nextCallTime, Attr::Normal);
}

void drawIdleTimes(Station& station) {
  normaliseNextCallTime(station);
  writeClipped(station.io.screen, 22, 60, station.loop.nextCallTime, Attr::Bright);
  writeClipped(station.io.screen, 22, 70, timeOfDayText(station.io.clock.now()), Attr::Bright);
}

}  // namespace kvt
