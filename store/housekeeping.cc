/*
 * Looks after the message base while no call is running or near. keepHouse works at most once per
 * clock minute: it first finishes an interrupted pack, then does the day's log rotation and expiry
 * or, on later looks, packs when the numbers run high. It ends by bringing the notice of a full
 * base up to date.
 */
#include "store/housekeeping.h"

#include <memory>

#include "core/error_places.h"
#include "core/log_rotation.h"
#include "core/journal.h"
#include "core/station.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "store/expiry.h"
#include "store/message_index.h"
#include "store/packing.h"
#include "store/registration.h"

namespace kvt {
namespace {

bool callUnderWay(const Station& station) {
  const CallState& c = station.call;
  return c.callActive || c.tncReady || c.connectSent || c.step != Idle || station.messageBase.isOpen();
}

int secondsOf(const std::string& hhmmss) {
  if (hhmmss.size() < 8) return -1;
  return static_cast<int>(leadingNumber(hhmmss.substr(0, 2))) * 3600 +
         static_cast<int>(leadingNumber(hhmmss.substr(3, 2))) * 60 + static_cast<int>(leadingNumber(hhmmss.substr(6, 2)));
}

bool callDueSoon(const Station& station, const WallTime& now) {
  const int at = secondsOf(station.nextCall.nextCallTime);
  if (at < 0) return false;
  int wait = at - (now.hour * 3600 + now.minute * 60 + now.second);
  // The call is past midnight: at 23:59:30 a call at 00:00:10 gives 10 - 86370 = -86360, and
  // adding 86400 leaves 40 seconds to wait.
  if (wait < 0) wait += 24 * 3600;
  return wait <= kCallMarginSeconds;
}

// The highest message number the index holds (its records, whatever the
// control record says), or -1 when the index cannot be read.
int lastNumberNow(Station& station) {
  std::unique_ptr<RecordFile> index;
  int err = station.io.files.openRecords(kIndexName, index);
  ControlRecord control;
  if (err == kOk) err = readControl(*index, control);
  if (err != kOk) {
    station.journal.error(err, place::kPackIndex, station.lineBuffer, kIndexName);
    return -1;
  }
  bool damaged = false;
  return highestNumber(station.io.files, control, damaged);
}

void pack(Station& station, int last) {
  Housekeeping& hk = station.housekeeping;
  const PackResult result = packBase(station);
  // Remembers the number at which a pack found nothing to remove, so that keepHouse does not scan
  // again until it changes; -1 lets a later look pack again.
  hk.scannedLast = result == PackResult::NothingDeleted ? last : -1;
}

void updateFullNotice(Station& station, int last) {
  std::string notice;
  if (last >= kMaxMessageNumber) {
    notice = station.config.keepDays > 0
                 ? "Archivio pieno: nessun messaggio cancellato o scaduto da togliere (L, Del)"
                 : "Archivio pieno: cancellare messaggi (L, Del) o mettere KEEP=giorni nella riga H";
  }
  // An unchanged notice ends here, so a full base is journaled once and not every minute.
  if (notice == station.notices.full) return;
  if (!notice.empty()) station.journal.error(kErrOverflow, place::kBaseFull, station.lineBuffer);
  station.notices.full = notice;
  if (!station.call.callActive) station.call.screenValid = false;  // row 24 is redrawn
}

}  // namespace

void keepHouse(Station& station) {
  if (callUnderWay(station)) return;
  Housekeeping& hk = station.housekeeping;
  const WallTime now = station.io.clock.now();
  const std::string minute = hourMinuteText(now);
  if (minute == hk.lastLook || callDueSoon(station, now)) return;
  hk.lastLook = minute;

  // A plan left on the disk comes before any expiry or new pack; if it cannot be finished, doneDay
  // is untouched and the day's work waits for a later minute.
  if (station.io.files.exists(kPackPlanName) && !finishPack(station)) return;
  const bool keep = station.config.keepDays > 0;
  const std::string today = dateText(now);
  if (today != hk.doneDay) {
    // Set before the work, so a failed expiry is not tried again at the next minute.
    hk.doneDay = today;
    rotateLogs(station.io.files, station.journal);
    if (keep) {
      expireMessages(station, now);
      pack(station, lastNumberNow(station));
    }
  } else if (keep) {
    const int last = lastNumberNow(station);
    if (last > kPackAbove && last != hk.scannedLast) pack(station, last);
  }
  // Read again, since a pack may have changed the highest number.
  const int last = lastNumberNow(station);
  if (last >= 0) updateFullNotice(station, last);
}

}  // namespace kvt
