#include "app/startup.h"

#include <memory>

#include "app/config_files.h"
#include "app/station.h"
#include "app/station_select.h"
#include "app/status_page.h"
#include "core/config.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/notices.h"
#include "core/stamps.h"
#include "core/storage_check.h"
#include "platform/errors.h"
#include "screen/traffic_monitor.h"
#include "store/database_check.h"
#include "store/message_index.h"
#include "store/packing.h"
#include "store/pending_lists.h"
#include "tnc/tnc_link.h"

namespace kvt {
namespace {

#ifndef KVT_EXAMPLES_DIR
#define KVT_EXAMPLES_DIR "/usr/share/doc/kvt/examples"
#endif

constexpr const char* kMissingConfigHint =
    "kvt: no KVT.CNF here, so nothing was created in this directory.\n"
    "Ready working directories (KVT.CNF, KVT.DAT, KVT.HLP) are in " KVT_EXAMPLES_DIR "\n"
    "(or examples/ in the source tree). Copy the files of one into this directory:\n"
    "  cp " KVT_EXAMPLES_DIR "/fbb-serial/* .\n";

double monoNow(const Station& s) { return s.io.clock.monotonic(); }

// The same wrap as selectEntry, done first so that no step ever looks at an
// entry that does not exist.
void wrapEntry(Schedule& schedule) {
  if (schedule.currentEntry > schedule.entryCount) schedule.currentEntry = 1;
  if (schedule.currentEntry < 1) schedule.currentEntry = schedule.entryCount;
}

// KVT.MES must exist before anything reads it.
void ensureIndex(Station& station) { station.messageBase.ensureExists(place::kCreateIndex); }

// Reads the ControlRecord; runs the database check after a registration
// batch that never closed. Returns the saved schedule index.
int readControlAtStart(Station& station) {
  std::unique_ptr<RecordFile> index;
  int err = station.messageBase.openSeparate(index);
  ControlRecord control;
  if (err == 0) err = readControl(*index, control);
  if (err != 0) {
    station.journal.error(err, place::kReadControlAtStart, {}, kIndexName);
    if (index) index->close();
    return 0;
  }
  station.messageBase.setTransferCount(control.transferCount);
  if (control.dirtyFlag == "1") checkDatabase(station.io.screen, station.io.files, station.journal, *index);
  index->close();
  return control.scheduleIndex;
}

// The port description on the "C" line; a missing or unreadable one ends the
// program, since only the operator can fix KVT.CNF.
bool preparePort(Station& station) {
  const std::string& address = station.config.portAddress;
  if (address.find_first_not_of(" \t") == std::string::npos) {
    station.journal.error(kErrInvalidArgument, place::kNoPortLine, {});
    stopStation(station, "Manca la riga C (porta seriale) in KVT.CNF!");
    return false;
  }
  std::string message;
  int err = parsePortAddress(address, station.port, message);
  if (err == 0) err = completePortAddress(station.port, station.config.myCall, message);
  if (err != 0) {
    station.journal.error(err, place::kBadPortAddress, {}, address);
    stopStation(station, "Riga C di KVT.CNF non valida (" + address + "): " + message);
    return false;
  }
  return true;
}

// KVT.CNF, the port of its "C" line, KVT.DAT. False when the program ends
// (a file the operator must fix, or Escape at the questions).
bool loadFiles(Station& station) {
  if (!loadConfig(station)) {
    stopStation(station, "Manca file configurazione!(KVT.CNF).");
    return false;
  }
  if (!preparePort(station)) return false;
  loadSchedule(station);
  return !station.stopRequested;
}

// The call and the registration back to their start values.
void resetCallState(Station& station) {
  station.call.reset();
  station.reg.listIndex = 1;
  station.reg.readIndex = 1;
  station.dayList.printerLineCount = 0;
}

// The traffic monitor and the received text start empty.
void resetReceiving(Station& station) {
  station.loop.lastRefresh = monoNow(station);
  clearTrafficTable(station.traffic);
  station.reader.reset();
}

// A clear screen, and the current entry's call time and route for the
// main screen.
void showCurrentEntry(Station& station) {
  station.io.screen.clear();
  const ScheduleEntry& entry = station.schedule.current();
  station.nextCall.callMinSecValue = leadingNumber(entry.callMinSec);
  station.nextCall.callMinute = static_cast<int>(leadingNumber(entry.callMinSec.substr(0, 2)));
  station.nextCall.viaText = viaNodeText(entry);
}

// The schedule's calls from now on; with CALLS=ALL every entry keeps its
// own minute, and each must have a profile before its first call. False
// when one has none (the program ends).
bool planCalls(Station& station) {
  const Schedule& schedule = station.schedule;
  LoopState& loop = station.loop;
  loop.selectedEntry = schedule.currentEntry;
  station.nextCall.nextCallEntry = 0;
  loop.plan.start(wallSeconds(station.io.clock.now()));
  loop.entryMinutes.clear();
  if (!station.config.callAll) return true;
  for (const ScheduleEntry& e : schedule.entries) {
    loop.entryMinutes.push_back(static_cast<int>(leadingNumber(e.callMinSec.substr(0, 2))) % 60);
    if (!selectProfile(station.config, e)) {
      station.journal.error(kErrInvalidArgument, place::kNoProfile, {});
      stopStation(station, "Software non previsto!");
      return false;
    }
  }
  return true;
}

}  // namespace

void stopStation(Station& station, std::string message) {
  if (!message.empty()) station.io.screen.printLine(message);
  station.stopRequested = true;
  station.stopMessage = std::move(message);
}

void selectCurrentEntry(Station& station) {
  wrapEntry(station.schedule);
  if (!selectEntryOf(station).profileFound) stopStation(station, kNoProfileMessage);
}

bool startUp(Station& station) {
  takeStamps(station.stamps, station.io.clock);

  // A directory without KVT.CNF is no station's (a mistyped cd, a copy one
  // level too deep): nothing is made in it, not even KVT.ERR or KVT.MES.
  if (!station.io.files.exists("KVT.CNF")) {
    stopStation(station, "Manca file configurazione!(KVT.CNF).");
    station.stopHint = kMissingConfigHint;
    return false;
  }

  // The message index and its control record: a sector made whole
  // when a cut tore its in-place write, then a pack that a crash cut short
  // finished (or undone).
  bool restored = false;
  if (const int err = station.indexGuard.recover(restored); err != 0) {
    station.journal.error(err, place::kReadControlAtStart, {}, kIndexSideName);
  }
  if (restored) station.journal.log("KVT.MES: settore interrotto da un calo di tensione ripristinato");
  finishPack(station.io.files, station.journal, station.schedule);
  ensureIndex(station);
  int savedIndex = readControlAtStart(station);

  if (!loadFiles(station)) return false;
  // The station's own messages, listed back by a BBS, are not read.
  station.reg.ownCall = station.config.myCall;
  if (!openStatusPage(station)) return false;

  // The saved entry; a value that cannot be an entry starts on entry 1.
  if (savedIndex < 1 || savedIndex > 11) savedIndex = 1;
  station.schedule.currentEntry = savedIndex;
  wrapEntry(station.schedule);

  // The routing default is set in the station; the current profile.
  if (!selectCurrentProfile(station.schedule, station.config, station.journal, station.profile, station.promptText)) {
    stopStation(station, kNoProfileMessage);
    return false;
  }
  resetCallState(station);
  selectCurrentEntry(station);
  if (station.stopRequested) return false;
  resetReceiving(station);

  // A port that cannot be opened is retried by the loop every second.
  station.tnc.lastReopen = monoNow(station);
  LinkKeeper(station.io.link, station.port, station.io.clock, station.journal, station.health, station.notices,
             station.io.screen, station.tnc)
      .openPort();

  // Whether the directory takes what the calls will store (row 24 if not).
  station.loop.lastStorageCheck = monoNow(station);
  checkWorkingDirectory(station);

  showCurrentEntry(station);
  if (!planCalls(station)) return false;
  showNotices(station.io.screen, station.notices);
  return true;
}

bool checkWorkingDirectory(Station& station) {
  const bool hadNotice = !station.notices.store.empty();
  const bool writable = checkStorage(station.io.files, station.notices, station.io.screen);
  if (hadNotice && writable && !station.call.active()) station.call.screenLost();
  return writable;
}

}  // namespace kvt
