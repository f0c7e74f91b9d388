#include "screen/next_call_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/config.h"
#include "core/draw.h"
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

void wrapMinute(NextCall& next) {
  if (next.callMinute < 0) next.callMinute = 59;
  if (next.callMinute > 59) next.callMinute = 0;
}

}  // namespace

void drawNextCallLine(Screen& screen, Wire& wire, const Schedule& schedule, const NextCall& next) {
  static const ScheduleEntry kNoEntry{};
  // The entry whose call comes next; the current one unless the schedule
  // named another.
  const int shown = next.nextCallEntry;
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
  line.appendFit(other ? otherVia : next.viaText, 14);
  line.append("alle ");
  line.append(next.nextCallTime);
  line.append("  ");
  writeClipped(screen, 22, 1, line.view(), Attr::Bright);
  wire.receiveOn();
}

void buildNextCallTime(NextCall& next) {
  wrapMinute(next);
  // The seconds are the last two digits of the whole "MMSS" value; a value
  // with a fraction or a sign would give a text the clock never shows, so
  // only the digits of its whole part count.
  const double value = std::isfinite(next.callMinSecValue) ? std::fabs(next.callMinSecValue) : 0.0;
  const long long seconds = static_cast<long long>(std::fmod(std::floor(value), 100.0));
  next.nextCallTime = lastTwo(next.nextCallHour % 100) + ":" + lastTwo(next.callMinute) + ":" + lastTwo(seconds);
  for (char& c : next.nextCallTime) {
    if (c == ' ') c = '0';
  }
}

void normaliseNextCallTime(NextCall& next) {
  wrapMinute(next);
  for (char& c : next.nextCallTime) {
    if (c == ' ') c = '0';
  }
}

void adjustCallMinute(NextCall& next, Screen& screen) {
  buildNextCallTime(next);
  writeClipped(screen, 22, 60, next.nextCallTime, Attr::Normal);
}

void drawIdleTimes(NextCall& next, Screen& screen, const Clock& clock) {
  normaliseNextCallTime(next);
  writeClipped(screen, 22, 60, next.nextCallTime, Attr::Bright);
  writeClipped(screen, 22, 70, timeOfDayText(clock.now()), Attr::Bright);
}

}  // namespace kvt
