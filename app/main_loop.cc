#include "app/main_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "app/end_program.h"
#include "app/radio_check.h"
#include "app/startup.h"
#include "app/status_page.h"
#include "calls/call.h"
#include "desk/transfer_requests.h"
#include "core/config.h"
#include "core/journal.h"
#include "core/notices.h"
#include "core/stamps.h"
#include "core/storage_check.h"
#include "app/station.h"
#include "core/text.h"
#include "core/wire.h"
#include "screen/help_viewer.h"
#include "screen/main_screen.h"
#include "screen/next_call_line.h"
#include "screen/traffic_monitor.h"
#include "desk/composition.h"
#include "desk/day_list.h"
#include "store/base_numbers.h"
#include "store/housekeeping.h"
#include "tnc/tnc_link.h"

namespace kvt {
namespace {

constexpr double kRefreshSeconds = 15;
constexpr double kStorageCheckSeconds = 60;

double monoNow(const Station& s) { return s.io.clock.monotonic(); }

Lateness latenessOf(const Station& station) {
  return station.config.callAll ? Lateness::SameHour : Lateness::FewSeconds;
}

int64_t wallNow(const Station& station) { return wallSeconds(station.io.clock.now()); }

// The entry the operator selected becomes the current one again (its lists,
// profile and node), once no call of another entry needs it.
void restoreSelection(Station& station) {
  if (station.schedule.currentEntry == station.loop.selectedEntry) return;
  station.schedule.currentEntry = station.loop.selectedEntry;
  selectCurrentEntry(station);
}

void rebuildNextCallTime(Station& station) {
  refreshNextCall(station);
  normaliseNextCallTime(station.nextCall);
}

void drawMain(Station& station) {
  rebuildNextCallTime(station);
  drawMainScreen(station.io.screen, station.wire, station.monitor, station.schedule, station.nextCall,
                 station.version);
  station.wire.receiveOn();  // drawMainScreen ends with it; stated here too
  showNotices(station.io.screen, station.notices);
  station.call.screenDrawn();
}

// The dialogues of the feature keys draw on the whole screen and leave the
// call state alone: here a call under way is left to the time-out and the
// main screen is asked for again.
void runFeature(Station& station, void (*feature)(Station&)) {
  station.wire.receiveHold();
  // The dialogues work on the selected entry's queues, even when another
  // entry's call was under way (the feature ends its service anyway).
  if (station.config.callAll) restoreSelection(station);
  if (station.stopRequested) return;
  feature(station);
  station.call.leaveForFeature();
}

// After each step that can change things: the receive notification gets its
// turn. False when the pass must end here (read failure, orderly stop).
bool boundary(Station& station) {
  if (station.call.serviceLink() == ReadOutcome::Failed) station.loop.restartPass = true;
  return !station.loop.restartPass && !station.stopRequested;
}

// Seconds of an entry's call: the last two digits of the whole part of the
// value of its "MMSS" field.
int secondOf(double minSecValue) {
  const double value = std::isfinite(minSecValue) ? std::fabs(minSecValue) : 0.0;
  return static_cast<int>(std::fmod(std::floor(value), 100.0));
}

// "Chiamata saltata" line for a call that could not start within its hour.
void logPassedOver(Station& station, const PlannedCall& missed) {
  const ScheduleEntry& entry = station.schedule.entries.at(static_cast<size_t>(missed.entry - 1));
  station.journal.log("Chiamata saltata: voce" + numberField(missed.entry) + entry.bbsCall + " delle " +
                         timeOfDayOfMoment(missed.at));
}

// The first steps of a call: the queues taken up again, a clean screen,
// the monitor off and the TNC's answer awaited.
void startCall(Station& station) {
  Call& call = station.call;
  call.resumeCall();
  takeStamps(station.stamps, station.io.clock);
  station.io.screen.clear();
  call.start();
}

// Escape, and the stop signals and a hung-up terminal that come as Escape,
// end the program before the link is touched: a station that is ending never
// opens its port again (the device under that name may be another one by
// now) nor sends it a set-up. True when the program is ending.
bool escapeEndsProgram(Station& station, const std::optional<Key>& key) {
  if (!key || key->extended || key->code != keys::kEscape.code) return false;
  station.wire.receiveOff();
  endProgram(station);
  return true;
}

// Up and Down select another entry. With CALLS=ALL a call of another entry
// under way keeps its entry; the selection follows after it. False when the
// pass is cut short.
bool selectEntryByKey(Station& station, const std::optional<Key>& key) {
  if (!key || !key->extended || (key->code != keys::kUp.code && key->code != keys::kDown.code)) return true;
  LoopState& loop = station.loop;
  const int step = key->code == keys::kUp.code ? 1 : -1;
  Schedule& schedule = station.schedule;
  const bool keepCall = station.config.callAll && station.call.holdsLine();
  if (keepCall) {
    int& selected = loop.selectedEntry;
    selected += step;
    if (selected > schedule.entryCount) selected = 1;
    if (selected < 1) selected = schedule.entryCount;
  } else {
    schedule.currentEntry = loop.selectedEntry + step;
    selectCurrentEntry(station);
    loop.selectedEntry = schedule.currentEntry;
    if (station.stopRequested) {
      disconnectTnc(station.wire, station.io.screen, station.call.state().tncReady);
      return false;
    }
    refreshNextCall(station);
    drawNextCallLine(station.io.screen, station.wire, station.schedule, station.nextCall);
    station.monitor.updateFrameRate();
  }
  return boundary(station);
}

// The feature keys (Escape is taken before the link). False when one of them
// ended the program.
bool runFeatureKey(Station& station, const std::optional<Key>& key) {
  if (!key || key->extended) return true;
  const int c = key->code;
  if (c == 'H' || c == 'h')
    runFeature(station,
               [](Station& st) { showHelp(st.io.screen, st.io.keyboard, st.io.waiter, st.io.files, st.journal); });
  if (c == 'L' || c == 'l')
    runFeature(station, [](Station& st) {
      showDayList(st.io.files, st.messageBase, st.io.screen, st.io.keyboard, st.io.waiter, st.io.printer, st.io.clock,
                  st.journal, st.dayList);
    });
  if (c == 'I' || c == 'i') runFeature(station, takeTransferRequests);
  // Only a message actually queued gives the next call a message phase.
  if (c == 'M' || c == 'm') runFeature(station, [](Station& st) {
    Composer composer(st.io.screen, st.io.keyboard, st.io.waiter, st.io.files, st.messageBase, st.pending, st.journal);
    if (composer.compose(st.config, st.routingDefault, st.schedule, st.stamps, st.io.clock, st.wire)) {
      st.pending.messagesDone = false;
    }
  });
  return !station.stopRequested;
}

// "-" and "+" move the call minute (CALLS=ALL: the selected entry's).
void moveCallMinute(Station& station, const std::optional<Key>& key) {
  if (!key || key->extended || (key->code != '-' && key->code != '+')) return;
  LoopState& loop = station.loop;
  const int step = key->code == '+' ? 1 : -1;
  if (station.config.callAll) {
    const size_t i = static_cast<size_t>(loop.selectedEntry - 1);
    if (i < loop.entryMinutes.size()) loop.entryMinutes[i] = (loop.entryMinutes[i] + step + 60) % 60;
    refreshNextCall(station);
    if (!station.call.active()) drawNextCallLine(station.io.screen, station.wire, station.schedule, station.nextCall);
  } else {
    station.nextCall.callMinute += step;
    normaliseNextCallTime(station.nextCall);  // wraps the minute
    refreshNextCall(station);
    adjustCallMinute(station.nextCall, station.io.screen);
  }
}

// The call trigger: the schedule's due call, once the line is free. With
// CALLS=ALL the line must also be clear of a link left up and the port
// usable; a due call waits for that within its hour. False when selecting
// the due entry ended the program.
bool startDueCall(Station& station) {
  const CallState& call = station.call.state();
  LoopState& loop = station.loop;
  const bool lineFree = !call.callActive &&
                        (!station.config.callAll || (!call.tncReady && !call.connectSent && station.io.link.isOpen()));
  if (!lineFree) return true;
  std::vector<PlannedCall> missed;
  const std::vector<CallTiming> timings = callTimings(station);
  const std::optional<PlannedCall> due = loop.plan.due(timings, wallNow(station), latenessOf(station), &missed);
  if (station.config.callAll) {
    for (const PlannedCall& m : missed) logPassedOver(station, m);
  }
  if (due && !station.notices.store.empty() && !checkWorkingDirectory(station)) {
    // No call while the directory takes no writes: what it fetched would
    // be lost. The call is given up; the notice stays on row 24.
    loop.plan.made(*due);
  } else if (due) {
    loop.plan.made(*due);
    if (station.config.callAll && due->entry != station.schedule.currentEntry) {
      station.schedule.currentEntry = due->entry;
      selectCurrentEntry(station);
      if (station.stopRequested) return false;
    }
    startCall(station);
  } else if (station.config.callAll) {
    restoreSelection(station);
    if (station.stopRequested) return false;
  }
  if (!missed.empty() || due) refreshNextCall(station);
  return true;
}


// The call's own watches (a lost link that the TNC reported in the middle
// of the BBS's data; the time-out), then the radio path's self-check of a
// call given up.
void watchCallHealth(Station& station) {
  station.call.checkLinkDoubt();
  noteRadioAnswer(station);
  // Read before the call is abandoned: what answered during it.
  const RadioSilence silence = silenceOfCall(station);
  if (station.call.checkTimeout(station.loop.passStart)) checkRadioPath(station, silence);
}

// Between calls: the idle display (the wait at the end of the pass does the
// waiting), the 15-second refresh of the traffic rate, and once a minute
// whether the directory takes writes.
void refreshBetweenCalls(Station& station) {
  const CallState& call = station.call.state();
  LoopState& loop = station.loop;
  if (!call.callActive && !call.tncReady) {
    normaliseNextCallTime(station.nextCall);
    station.wire.receiveHold();
    drawIdleTimes(station.nextCall, station.io.screen, station.io.clock);
    station.wire.receiveOn();
  }
  const double now = monoNow(station);
  if (!call.callActive && now - loop.lastRefresh > kRefreshSeconds) {
    loop.lastRefresh = now;
    station.monitor.updateFrameRate();
  }
  if (!call.callActive && now - loop.lastStorageCheck >= kStorageCheckSeconds) {
    loop.lastStorageCheck = now;
    checkWorkingDirectory(station);
  }
}

// One pass over the station's duties, in order; it returns early when the
// pass is cut short (a stop, a link event that restarts the pass).
void passSteps(Station& station, const std::optional<Key>& key) {
  const CallState& call = station.call.state();

  if (escapeEndsProgram(station, key)) return;

  // The notification is ours by construction; bring the link back if it is
  // gone. A call whose link failed (unplugged, server gone) is over:
  // whatever the TNC comes back as, the radio link is not there.
  if (call.callActive && !station.io.link.isOpen()) station.call.loseLink();
  // Never reopened once the program is ending.
  if (!station.stopRequested) {
    LinkKeeper(station.io.link, station.port, station.io.clock, station.journal, station.health, station.notices,
               station.io.screen, station.tnc)
        .maintainLink(call.callActive);
  }
  if (!boundary(station)) return;

  // TNC set-up. The main screen goes up first, so the operator does not
  // look at a blank screen through the set-up pause.
  if (!station.tnc.tncInitialised && station.io.link.isOpen() && !call.callActive && !call.screenValid)
    drawMain(station);
  setUpTnc(station.tnc, station.io.link, station.wire, station.config.tncKind, call.callActive);
  if (!boundary(station)) return;

  if (!selectEntryByKey(station, key)) return;
  // The call made next, as the schedule and the clock say.
  refreshNextCall(station);
  if (!runFeatureKey(station, key)) return;

  if (!call.callActive && !call.screenValid) drawMain(station);
  if (!boundary(station)) return;

  moveCallMinute(station, key);
  if (!startDueCall(station) || !boundary(station)) return;
  station.call.connect();
  if (!boundary(station)) return;
  watchCallHealth(station);
  if (!boundary(station)) return;

  refreshBetweenCalls(station);
  // Expiry, packing and the logs, once a minute between calls.
  {
    const bool busy = station.call.holdsLine() || station.call.step() != Step::Idle || station.messageBase.isOpen();
    BaseNumbers base{station.io.files, station.journal, station.schedule,
                     station.pending,  station.reg,     station.messageBase};
    if (keepHouse(base, station.housekeeping, station.notices, station.io.screen, station.io.clock,
                  station.config.keepDays, busy, station.nextCall.nextCallTime)) {
      station.call.screenLost();
    }
  }
  boundary(station);
}

}  // namespace

std::vector<CallTiming> callTimings(const Station& station) {
  const Schedule& schedule = station.schedule;
  const LoopState& loop = station.loop;
  std::vector<CallTiming> out;
  auto timing = [](int number, const ScheduleEntry& e, int minute, int second) {
    return CallTiming{number, static_cast<int>(leadingNumber(e.fromHour)), static_cast<int>(leadingNumber(e.toHour)),
                      minute, second};
  };
  const int count = std::min(schedule.entryCount, static_cast<int>(schedule.entries.size()));
  if (!station.config.callAll) {
    if (schedule.currentEntry >= 1 && schedule.currentEntry <= count) {
      const int minute = ((station.nextCall.callMinute % 60) + 60) % 60;
      out.push_back(
          timing(schedule.currentEntry, schedule.current(), minute, secondOf(station.nextCall.callMinSecValue)));
    }
    return out;
  }
  for (int n = 1; n <= count; ++n) {
    const ScheduleEntry& e = schedule.entries[static_cast<size_t>(n - 1)];
    const size_t i = static_cast<size_t>(n - 1);
    const int minute = i < loop.entryMinutes.size() ? loop.entryMinutes[i] : 0;
    out.push_back(timing(n, e, minute, secondOf(leadingNumber(e.callMinSec))));
  }
  return out;
}

void takeTransferRequests(Station& station) {
  const char kind = requestTransfers(station.io.screen, station.io.keyboard, station.io.waiter, station.io.files,
                                     station.journal, station.notices, station.schedule, station.pending);
  // The phase of a replaced list has work while the new list is open.
  if (kind == 'D') station.pending.downloadsDone = !station.pending.downloadList;
  if (kind == 'U') station.pending.uploadsDone = !station.pending.uploadList;
}

void refreshNextCall(Station& station) {
  LoopState& loop = station.loop;
  const std::optional<PlannedCall> next = loop.plan.next(callTimings(station), wallNow(station), latenessOf(station));
  const int before = station.nextCall.nextCallEntry;
  if (!next) {
    station.nextCall.nextCallEntry = station.schedule.currentEntry;
    station.nextCall.nextCallTime.clear();
  } else {
    station.nextCall.nextCallEntry = next->entry;
    station.nextCall.nextCallHour = static_cast<int>(next->at / 3600 % 24);
    station.nextCall.nextCallTime = timeOfDayOfMoment(next->at);
  }
  const CallState& call = station.call.state();
  if (before != 0 && before != station.nextCall.nextCallEntry && call.screenValid && !call.callActive)
    drawNextCallLine(station.io.screen, station.wire, station.schedule, station.nextCall);
}

void runPass(Station& station) {
  // One key without waiting; the pass's clock.
  const std::optional<Key> key = station.io.keyboard.poll();
  station.loop.passStart = monoNow(station);
  station.loop.restartPass = false;
  passSteps(station, key);
  updateStatusPage(station);
  if (station.stopRequested) return;
  // Sleep until the next key, the next byte, the wall clock's next whole
  // second (so that the trigger sees every second and the loop never spins)
  // or the moment a BBS's pager is to be answered.
  const double deadline = std::min(monoNow(station) + secondsToNextWholeSecond(station.io.clock.now()),
                                   station.call.pagerDeadline());
  // The link's bytes, or the progress of its opening.
  const bool watchLink = station.wire.receive() == ReceiveMode::On;
  station.io.waiter.waitUntil(deadline, watchLink);
}

void mainLoop(Station& station) {
  while (!station.stopRequested) runPass(station);
}

}  // namespace kvt
