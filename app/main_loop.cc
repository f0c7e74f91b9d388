#include "app/main_loop.h"

#include <cmath>
#include <optional>

#include "app/end_program.h"
#include "app/startup.h"
#include "calls/call_resume.h"
#include "calls/receive_handler.h"
#include "calls/transfer_requests.h"
#include "core/config.h"
#include "core/logs.h"
#include "core/notices.h"
#include "core/stamps.h"
#include "core/station.h"
#include "core/text.h"
#include "core/wire.h"
#include "screen/help_viewer.h"
#include "screen/main_screen.h"
#include "screen/next_call_line.h"
#include "screen/traffic_monitor.h"
#include "store/composition.h"
#include "store/day_list.h"
#include "store/housekeeping.h"
#include "tnc/tnc_link.h"

namespace kvt {
namespace {

// Seconds without a received line after which a call is given up; the same
// limit ends a call whose "MON OFF" the TNC never answers.
constexpr double kCallTimeoutSeconds = 500;
constexpr double kRefreshSeconds = 15;
// The longest gap between two trigger checks across which a call second
// still counts as seen.
constexpr double kTriggerGapSeconds = 5;

double monoNow(const Station& s) { return s.io.clock.monotonic(); }

void rebuildNextCallTime(Station& station) {
  buildNextCallTime(station);
  normaliseNextCallTime(station);
}

// The end of a call that went silent (or whose "MON OFF" was never
// answered): as the time-out of a connected call.
void abandonCall(Station& station, double elapsed) {
  endCall(station);
  appendLog(station, "Time out " + numberText(std::llround(elapsed)));
  sendLine(station, std::string(1, kEtx));
  sendLine(station, "d");
  processMonitorLine(station);
}

void drawMain(Station& station) {
  rebuildNextCallTime(station);
  drawMainScreen(station);
  receiveOn(station);  // drawMainScreen ends with it; stated here too
  showNotices(station);
  station.call.screenValid = true;
}

// The dialogues of the feature keys draw on the whole screen and leave the
// call state alone: here a call under way is left to the time-out and the
// main screen is asked for again.
void runFeature(Station& station, void (*feature)(Station&)) {
  receiveHold(station);
  feature(station);
  station.call.callActive = false;
  station.call.screenValid = false;
}

// After each step that can change things: the receive notification gets its
// turn. False when the pass must end here (read failure, orderly stop).
bool boundary(Station& station) {
  serviceLink(station);
  return !station.loop.restartPass && !station.stopRequested;
}

// Steps 1 to 15 of one pass; returns early when the pass is cut short.
void passSteps(Station& station, const std::optional<Key>& key) {
  CallState& call = station.call;
  LoopState& loop = station.loop;
  Clock& clock = station.io.clock;
  Screen& screen = station.io.screen;

  // 2. The notification is ours by construction; bring the link back if it
  // is gone.
  maintainLink(station);
  if (!boundary(station)) return;

  // 3. TNC set-up. The main screen goes up first (step 8 early), so the
  // operator does not look at a blank screen through the set-up pause.
  if (!call.tncInitialised && station.io.link.isOpen() && !call.callActive && !call.screenValid) drawMain(station);
  setUpTnc(station);
  if (!boundary(station)) return;

  // 4. Up and Down select another entry.
  if (key && key->extended && (key->code == keys::kUp.code || key->code == keys::kDown.code)) {
    station.schedule.currentEntry += key->code == keys::kUp.code ? 1 : -1;
    selectCurrentEntry(station);
    if (station.stopRequested) {
      disconnectTnc(station);
      return;
    }
    drawNextCallLine(station);
    updateFrameRate(station);
    loop.nextCallTime.clear();
    if (!boundary(station)) return;
  }

  // 5. The hour of the next call.
  const WallTime wall = clock.now();
  chooseNextCallHour(station, wall.hour);

  // 6. A new hour (or an empty nextCallTime) rebuilds it.
  if (loop.nextCallTime.substr(0, 2) != timeOfDayText(wall).substr(0, 2)) rebuildNextCallTime(station);

  // 7. Escape and the feature keys.
  if (key && !key->extended) {
    const int c = key->code;
    if (c == keys::kEscape.code) {
      receiveOff(station);
      endProgram(station);
      return;
    }
    if (c == 'H' || c == 'h') runFeature(station, showHelp);
    if (c == 'L' || c == 'l') runFeature(station, showDayList);
    if (c == 'I' || c == 'i') runFeature(station, requestTransfers);
    if (c == 'M' || c == 'm') runFeature(station, composeMessage);
    if (station.stopRequested) return;
  }

  // 8. Redraw the main screen.
  if (!call.callActive && !call.screenValid) drawMain(station);
  if (!boundary(station)) return;

  // 9. "-" and "+" move the call minute.
  if (key && !key->extended && (key->code == '-' || key->code == '+')) {
    station.loop.callMinute += key->code == '+' ? 1 : -1;
    adjustCallMinute(station);
  }

  // 10. The call trigger, at the exact second.
  const WallTime triggerWall = clock.now();
  const std::string nowText = timeOfDayText(triggerWall);
  const std::string triggerStamp = dateText(triggerWall) + " " + loop.nextCallTime;
  // The exact second, or one that fell between this check and the one just
  // before it: a pass held up for a moment (the clicks of a busy channel, a
  // loaded machine) must not lose the hour's call. A long key dialogue still
  // lets the second pass, as its gap is far longer.
  const bool crossed = loop.lastCheckTime < loop.nextCallTime && loop.nextCallTime <= nowText &&
                       monoNow(station) - loop.lastCheckAt <= kTriggerGapSeconds;
  loop.lastCheckTime = nowText;
  loop.lastCheckAt = monoNow(station);
  if (!call.callActive && (nowText == loop.nextCallTime || crossed) && triggerStamp != loop.lastTrigger) {
    loop.lastTrigger = triggerStamp;
    resumeCall(station);
    call.callActive = true;
    call.screenValid = false;
    call.triggeredAt = monoNow(station);
    takeStamps(station);
    screen.clear();
    // Monitor text left in the buffer (kinds other than "K" keep it) must
    // not be glued before the TNC's answer and cut away by the 254 limit.
    station.lineBuffer.clear();
    sendLine(station, "MON OFF\r");
    call.monitorOn = false;
  }
  if (!boundary(station)) return;

  // 11 and 12. Connect, directly or through the node.
  if (call.tncReady && !call.connectSent) {
    const ScheduleEntry& entry = station.schedule.current();
    std::string command;
    if (isDirect(entry)) {
      command = "C " + entry.bbsCall;
      call.step = Command;
    } else {
      screen.printLine(numberField(static_cast<long long>(entry.node.size())));
      command = "C " + entry.node;
      call.step = ViaNode;
    }
    call.connectSent = true;
    sendLine(station, command);
    screen.printLine(command);
    call.screenValid = true;
    call.lastActivity = monoNow(station);
  }
  if (!boundary(station)) return;

  // 13. Inactivity time-out, and the way out of an unanswered "MON OFF".
  if (call.tncReady && loop.passStart - call.lastActivity > kCallTimeoutSeconds) {
    abandonCall(station, loop.passStart - call.lastActivity);
  } else if (call.callActive && !call.tncReady && loop.passStart - call.triggeredAt > kCallTimeoutSeconds) {
    abandonCall(station, loop.passStart - call.triggeredAt);
  }
  if (!boundary(station)) return;

  // 14. Idle display. (The old busy wait is gone: the wait at the end of the
  // pass replaces it.)
  if (!call.callActive && !call.tncReady) {
    normaliseNextCallTime(station);
    receiveHold(station);
    drawIdleTimes(station);
    receiveOn(station);
  }

  // 15. The 15-second refresh of the traffic rate.
  const double now = monoNow(station);
  if (!call.callActive && now - loop.lastRefresh > kRefreshSeconds) {
    loop.lastRefresh = now;
    updateFrameRate(station);
  }

  // 16. Expiry, packing and the logs, once a minute between calls.
  keepHouse(station);
  boundary(station);
}

}  // namespace

void chooseNextCallHour(Station& station, int h) {
  const ScheduleEntry& entry = station.schedule.current();
  const double f = leadingNumber(entry.fromHour);
  const double t = leadingNumber(entry.toHour);
  int& next = station.loop.nextCallHour;
  // Four rules in order, each overriding the ones before.
  bool applied = false;
  if (t > h && f < h) next = h, applied = true;
  if (f > h) next = static_cast<int>(f), applied = true;
  if (t < h) next = static_cast<int>(f), applied = true;
  if (f < h && t >= 23) next = h, applied = true;
  // A window that opens at hour 0 meets none of the rules then, and the
  // value kept from the evening before (23) would lose the night's call. A
  // kept value below the hour (0 at start-up) still skips the hour entered
  // late.
  if (!applied && h == f && next > h) next = static_cast<int>(f);
}

void runPass(Station& station) {
  // 1. One key without waiting; the pass's clock.
  const std::optional<Key> key = station.io.keyboard.poll();
  station.loop.passStart = monoNow(station);
  station.loop.restartPass = false;
  passSteps(station, key);
  if (station.stopRequested) return;
  // Sleep until the next key, the next byte, or the wall clock's next whole
  // second, so that the trigger sees every second and the loop never spins.
  const double deadline = monoNow(station) + secondsToNextWholeSecond(station.io.clock.now());
  const bool watchLink = station.receive == ReceiveMode::On && station.io.link.isOpen();
  station.io.waiter.waitUntil(deadline, watchLink);
}

void mainLoop(Station& station) {
  while (!station.stopRequested) runPass(station);
}

}  // namespace kvt
