/*
 * Does the station's periodic upkeep of the message base, one look per clock minute at most, and
 * reports whether the screen needs redrawing. A look first finishes any pack left half done, then
 * does the day's work or, on later looks, packs a base that has grown large, and last sets or
 * clears the full-base notice. The Housekeeping record carries the state between looks: the last
 * minute looked at, the day done and the last number for which a pack found nothing deleted.
 */
#include "store/housekeeping.h"

#include <memory>
#include <string>

#include "core/config.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/log_rotation.h"
#include "core/notices.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "store/base_numbers.h"
#include "store/bid_record.h"
#include "store/expiry.h"
#include "store/housekeeping_state.h"
#include "store/message_base.h"
#include "store/message_index.h"
#include "store/packing.h"
#include "store/registration.h"

namespace kvt {
namespace {

int secondsOf(std::string_view hhmmss) {
  if (hhmmss.size() < 8) return -1;
  return static_cast<int>(leadingNumber(hhmmss.substr(0, 2))) * 3600 +
         static_cast<int>(leadingNumber(hhmmss.substr(3, 2))) * 60 + static_cast<int>(leadingNumber(hhmmss.substr(6, 2)));
}

// A time already past today counts as tomorrow's: at 23:59:30 a call at 00:01:00 gives 60 - 86370
// + 86400 = 90 seconds, so it is due. An unknown time never holds the work back.
bool callDueSoon(std::string_view nextCallTime, const WallTime& now) {
  const int at = secondsOf(nextCallTime);
  if (at < 0) return false;
  int wait = at - (now.hour * 3600 + now.minute * 60 + now.second);
  if (wait < 0) wait += 24 * 3600;
  return wait <= kCallMarginSeconds;
}

// The highest message number the index holds (its records, whatever the
// control record says), or -1 when the index cannot be read.
int lastNumberNow(MessageBase& messages, Files& files, Journal& journal) {
  std::unique_ptr<RecordFile> index;
  int err = messages.openSeparate(index);
  ControlRecord control;
  if (err == kOk) err = readControl(*index, control);
  if (err != kOk) {
    journal.error(err, place::kPackIndex, {}, kIndexName);
    return -1;
  }
  bool damaged = false;
  return highestNumber(files, control, damaged);
}

// Packs; true when the pack's check drew over the screen.
bool pack(const BaseNumbers& base, Housekeeping& hk, Screen& screen, int last) {
  const PackOutcome outcome = packBase(base, screen);
  // Remembering the number stops a large base with nothing to remove from being scanned again
  // every minute; any other outcome clears it.
  hk.scannedLast = outcome.result == PackResult::NothingDeleted ? last : -1;
  return outcome.screenUsed;
}

// True when row 24's notice changed.
bool updateFullNotice(Journal& journal, Notices& notices, int keepDays, int last) {
  std::string notice;
  if (last >= kMaxMessageNumber) {
    notice = keepDays > 0 ? "Archivio pieno: nessun messaggio cancellato o scaduto da togliere (L, Del)"
                          : "Archivio pieno: cancellare messaggi (L, Del) o mettere KEEP=giorni nella riga H";
  }
  // Comparing first means a lasting full base is logged once, not at each look.
  if (notice == notices.full) return false;
  if (!notice.empty()) journal.error(kErrOverflow, place::kBaseFull, {});
  notices.full = notice;
  return true;
}

}  // namespace

bool keepHouse(const BaseNumbers& base, Housekeeping& hk, Notices& notices, Screen& screen, const Clock& clock,
               int keepDays, bool busy, std::string_view nextCallTime) {
  if (busy) return false;
  const WallTime now = clock.now();
  const std::string minute = hourMinuteText(now);
  if (minute == hk.lastLook || callDueSoon(nextCallTime, now)) return false;
  // Set only once the look goes ahead, so one put off by a near call is still open afterwards.
  hk.lastLook = minute;

  Files& files = base.files;
  bool redraw = false;
  // Nothing else may touch the base while a plan is pending; the day stays undone and the next
  // minute tries again.
  if (files.exists(kPackPlanName) && !finishPack(files, base.journal, base.schedule)) return false;
  const bool keep = keepDays > 0;
  const std::string today = dateText(now);
  if (today != hk.doneDay) {
    // Marked before the work, so a step that fails waits for the next day.
    hk.doneDay = today;
    rotateLogs(files, base.journal);
    if (keep) {
      expireMessages(base, keepDays, now);
      // The BIDs go with the messages they stand for.
      BidRecord bids;
      int err = bids.load(files);
      if (err == 0) err = bids.expire(files, dayNumberOf(now), keepDays);
      if (err != 0) base.journal.error(err, place::kForwardBid, {}, kBidRecordName);
      // Expiry comes first so that this pack can drop what it deleted. The call stands left of ||
      // because a true redraw would otherwise skip it.
      redraw = pack(base, hk, screen, lastNumberNow(base.messages, files, base.journal)) || redraw;
    }
  } else if (keep) {
    const int last = lastNumberNow(base.messages, files, base.journal);
    if (last > kPackAbove && last != hk.scannedLast) redraw = pack(base, hk, screen, last) || redraw;
  }
  // Read again because a pack may have lowered the number; -1, an unreadable index, leaves the
  // notice as it was.
  const int last = lastNumberNow(base.messages, files, base.journal);
  if (last >= 0 && updateFullNotice(base.journal, notices, keepDays, last)) redraw = true;
  return redraw;
}

}  // namespace kvt
