#include "app/startup.h"

#include <cmath>
#include <memory>

#include "app/config.h"
#include "app/error_places.h"
#include "app/logs.h"
#include "app/station.h"
#include "calls/receive_handler.h"
#include "calls/transfer_requests.h"
#include "platform/errors.h"
#include "screen/help_viewer.h"
#include "screen/main_screen.h"
#include "screen/next_call_line.h"
#include "screen/traffic_monitor.h"
#include "store/composition.h"
#include "store/database_check.h"
#include "store/day_list.h"
#include "store/message_index.h"
#include "store/pending_lists.h"
#include "tnc/tnc_link.h"

namespace kvt {
namespace {

// Seconds without a received line after which a call is given up; the same
// limit ends a call whose "MON OFF" the TNC never answers.
constexpr double kCallTimeoutSeconds = 500;
constexpr double kRefreshSeconds = 15;
constexpr double kReopenSeconds = 1;
// The longest gap between two trigger checks across which a call second
// still counts as seen.
constexpr double kTriggerGapSeconds = 5;

double monoNow(const Station& s) { return s.io.clock.monotonic(); }

void stop(Station& station, std::string message) {
  if (!message.empty()) station.io.screen.printLine(message);
  station.stopRequested = true;
  station.stopMessage = std::move(message);
}

bool isDirect(const ScheduleEntry& e) { return e.node.find_first_not_of(' ') == std::string::npos; }

// The same wrap as selectEntry, done first so that no step ever looks at an
// entry that does not exist.
void wrapEntry(Schedule& schedule) {
  if (schedule.currentEntry > schedule.entryCount) schedule.currentEntry = 1;
  if (schedule.currentEntry < 1) schedule.currentEntry = schedule.entryCount;
}

// The current entry's profile; ends the program when its software has none.
bool applyProfile(Station& station) {
  station.profile = selectProfile(station, station.schedule.current());
  if (!station.profile) {
    logError(station, kErrInvalidArgument, place::kNoProfile);
    stop(station, "Software non previsto!");
    return false;
  }
  station.promptText = station.profile->promptText;
  return true;
}

void selectCurrentEntry(Station& station) {
  wrapEntry(station.schedule);
  selectEntry(station);
  if (!station.stopRequested) applyProfile(station);
}

// KVT.MES must exist before anything reads it; a new index is one empty line.
void ensureIndex(Station& station) {
  Files& files = station.io.files;
  if (files.exists(kIndexName)) return;
  logError(station, kErrFileNotFound, place::kProbeIndex);
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(kIndexName, Files::Mode::Create, out);
  if (err == 0) err = out->writeLine("");
  if (out) {
    const int closeErr = out->close();
    if (err == 0) err = closeErr;
  }
  if (err != 0) logError(station, err, place::kCreateIndex);
}

// Reads the ControlRecord; runs the database check after a registration
// batch that never closed. Returns the saved schedule index.
int readControlAtStart(Station& station) {
  std::unique_ptr<RecordFile> index;
  int err = station.io.files.openRecords(kIndexName, index);
  ControlRecord control;
  if (err == 0) err = readControl(*index, control);
  if (err != 0) {
    logError(station, err, place::kReadControlAtStart);
    if (index) index->close();
    return 0;
  }
  station.transferCount = control.transferCount;
  if (control.dirtyFlag == "1") checkDatabase(station, *index);
  index->close();
  return control.scheduleIndex;
}

// The port description on the "C" line; a missing or unreadable one ends the
// program, since only the operator can fix KVT.CNF.
bool preparePort(Station& station) {
  const std::string& spec = station.config.portSpec;
  if (spec.find_first_not_of(" \t") == std::string::npos) {
    logError(station, kErrInvalidArgument, place::kNoPortLine);
    stop(station, "Manca la riga C (porta seriale) in KVT.CNF!");
    return false;
  }
  std::string message;
  const int err = parsePortSpec(spec, station.port, message);
  if (err != 0) {
    logError(station, err, place::kBadPortSpec);
    stop(station, "Riga C di KVT.CNF non valida (" + spec + "): " + message);
    return false;
  }
  return true;
}

// Reopens a link that failed or never opened, at most once a second.
void maintainLink(Station& station) {
  if (station.io.link.isOpen()) return;
  const double now = monoNow(station);
  if (now - station.loop.lastReopen < kReopenSeconds) return;
  station.loop.lastReopen = now;
  // A TNC that comes back (re-plugged, restarted) may have lost its settings
  // and its monitor: between calls the set-up goes out again, and the next
  // monitor step switches the monitor on.
  if (openPort(station) && !station.call.callActive) {
    station.call.tncInitialised = false;
    station.call.monitorOn = false;
  }
}

// The TNC set-up of the first pass. Sent once the link is open: commands
// written to a port that is not there would be lost for good.
void setUpTnc(Station& station) {
  if (station.call.tncInitialised || !station.io.link.isOpen()) return;
  const ReceiveMode before = station.receive;
  receiveOff(station);
  sendLine(station, "CONO OFF\r");
  sendLine(station, "CR ON\r");
  station.call.tncInitialised = true;
  sendPause(station);
  if (station.config.tncKind == 'K') sendLine(station, "MON ON\r");
  // The notification is off for the set-up only: the main screen (drawn
  // before it) or a call already waiting for its answer (the port opened
  // late) had it on.
  station.receive = before;
}

// ETX back to command state, the pause, "D" CR: a connected TNC is not left
// connected to the BBS when the program ends.
void disconnectTnc(Station& station) {
  if (!station.call.tncReady) return;
  station.io.screen.clear();
  sendChars(station, std::string(1, kEtx));
  sendPause(station);
  sendChars(station, "D\r");
}

void rebuildNextCallTime(Station& station) {
  buildNextCallTime(station);
  normaliseNextCallTime(station);
}

// The end of a call that went silent (or whose "MON OFF" was never
// answered): as the time-out of a connected call.
void abandonCall(Station& station, double elapsed) {
  CallState& c = station.call;
  c.tncReady = false;
  c.screenValid = false;
  c.monitorOn = false;
  c.callActive = false;
  c.connectSent = false;
  c.step = Idle;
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

void runFeature(Station& station, void (*feature)(Station&)) {
  receiveHold(station);
  feature(station);
  // A feature uses the whole screen and leaves any call to the time-out.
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
  boundary(station);
}

void writeNoticeRow(Screen& screen, int row, const std::string& text) {
  std::string line = text.substr(0, Screen::kCols - 1);
  line.resize(Screen::kCols - 1, ' ');
  screen.writeAt(row, 1, line, Attr::Bright);
}

std::string padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

void takeStamps(Station& station) {
  const WallTime now = station.io.clock.now();
  station.loop.dateStamp = dateText(now);
  station.loop.timeStamp = hourMinuteText(now);
}

void chooseNextCallHour(Station& station, int h) {
  const ScheduleEntry& entry = station.schedule.current();
  const double f = leadingNumber(entry.fromHour);
  const double t = leadingNumber(entry.toHour);
  int& next = station.loop.nextCallHour;
  // Four rules in order, each overriding the ones before.
  if (t > h && f < h) next = h;
  if (f > h) next = static_cast<int>(f);
  if (t < h) next = static_cast<int>(f);
  if (f < h && t >= 23) next = h;
}

void showNotices(Station& station) {
  Screen& screen = station.io.screen;
  const int row = screen.row(), col = screen.col();
  const Attr attr = screen.attr();
  if (!station.loop.configNotice.empty()) writeNoticeRow(screen, 24, station.loop.configNotice);
  writeNoticeRow(screen, 25, station.loop.portNotice);
  screen.locate(row, col);
  screen.setAttr(attr);
}

bool startUp(Station& station) {
  // 1-2. The version text lives in the station; the handler is logError.
  takeStamps(station);

  // 3-4. The message index and its control record.
  ensureIndex(station);
  int savedIndex = readControlAtStart(station);

  // 5. KVT.CNF, the port line, KVT.DAT.
  if (!loadConfig(station)) {
    stop(station, "Manca file configurazione!(KVT.CNF).");
    return false;
  }
  if (!preparePort(station)) return false;
  loadSchedule(station);

  // 6. The saved entry; a value that cannot be an entry starts on entry 1.
  if (savedIndex < 1 || savedIndex > 11) savedIndex = 1;
  Schedule& schedule = station.schedule;
  schedule.currentEntry = savedIndex;
  wrapEntry(schedule);

  // 7-8. The routing default is set in the station; the current profile.
  if (!applyProfile(station)) return false;

  // 9. Shared state back to its start values.
  station.call = CallState{};
  station.reg.listIndex = 1;
  station.reg.readIndex = 1;
  station.printerLineCount = 0;

  // 10.
  selectCurrentEntry(station);
  if (station.stopRequested) return false;

  // 11-12.
  station.loop.lastRefresh = monoNow(station);
  clearTrafficTable(station.traffic);
  station.lineBuffer.clear();
  station.lastByteWasCr = false;

  // 13. A port that cannot be opened is retried by the loop every second.
  station.loop.lastReopen = monoNow(station);
  openPort(station);

  // 14-15.
  station.io.screen.clear();
  const ScheduleEntry& entry = schedule.current();
  station.loop.callMinSecValue = leadingNumber(entry.callMinSec);
  station.loop.callMinute = static_cast<int>(leadingNumber(entry.callMinSec.substr(0, 2)));
  station.loop.viaText = isDirect(entry) ? ")" + std::string(13, ' ') : ") Via " + entry.node;
  showNotices(station);
  return true;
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

void trafficDump(Station& station) {
  std::unique_ptr<FileWriter> out;
  int err = station.io.files.openWrite("KVT.CAN", Files::Mode::Append, out);
  for (int i = 1; err == 0 && i <= TrafficTable::kRows; ++i) {
    const TrafficRow& row = station.traffic.rows[static_cast<size_t>(i)];
    if (row.source.empty()) continue;
    std::string count = std::to_string(row.frameCount);
    if (count.size() < 4) count.insert(0, 4 - count.size(), ' ');
    err = out->writeLine(padded(row.source, 10) + padded(row.destination, 10) + count + " " +
                         padded(row.frameType, 5) + row.lastHeard);
  }
  if (out) {
    const int closeErr = out->close();
    if (err == 0) err = closeErr;
  }
  if (err != 0) logError(station, err, place::kTrafficDump);
}

void endProgram(Station& station) {
  disconnectTnc(station);
  trafficDump(station);
  station.io.screen.clear();
  // Close what is open; a file being received is kept as far as it got.
  if (station.reg.index) station.reg.index->close();
  if (station.reg.messageFile) station.reg.messageFile->close();
  if (station.transfer.downloadFile) station.transfer.downloadFile->close();
  station.reg.index.reset();
  station.reg.messageFile.reset();
  station.transfer.downloadFile.reset();
  station.transfer.uploadFile.reset();
  station.transfer.messageText.reset();
  station.pending.downloadList.reset();
  station.pending.uploadList.reset();
  station.io.link.close();
  station.stopRequested = true;
}

}  // namespace kvt
