#include "store/expiry.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/error_places.h"
#include "core/journal.h"
#include "core/text.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "store/base_numbers.h"
#include "store/message_index.h"
#include "store/numbered_files.h"
#include "store/pending_list_state.h"
#include "store/registration.h"

namespace kvt {
namespace {

int twoDigits(std::string_view s, size_t at) {
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// Days from 1970-01-01 of a proleptic Gregorian date.
int daysFromCivil(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The numbers that must not expire: every queue file's, the queue in memory
// and the messages of a call whose texts are still to come. False when a
// queue file exists but cannot be read.
bool keptNumbers(const BaseNumbers& base, std::vector<bool>& kept) {
  auto keep = [&](int n) {
    if (n >= 0 && n < static_cast<int>(kept.size())) kept[static_cast<size_t>(n)] = true;
  };
  Files& files = base.files;
  for (const NumberedFileKind& kind : numberedFileKinds()) {
    if (!kind.keepsMessages) continue;
    for (const std::string& name : kind.names(files, base.schedule)) {
      if (!files.exists(name)) continue;
      std::unique_ptr<TextReader> in;
      const int err = openAppendedText(files, name, in);
      if (err != kOk) {
        base.journal.error(err, place::kExpiryQueue, {}, name);
        return false;
      }
      for (int n : kind.numbers(in->content())) keep(n);
    }
  }
  const PendingList& queue = base.pending;
  for (int slot = 1; slot <= queue.pendingLoadIndex && slot <= PendingList::kSlots; ++slot) {
    keep(queue.pendingNumbers[static_cast<size_t>(slot)]);
  }
  const Registration& reg = base.reg;
  for (int slot = reg.readIndex; slot >= 1 && slot < reg.listIndex && slot <= Registration::kSlots; ++slot) {
    keep(reg.localNumbers[static_cast<size_t>(slot)]);
  }
  return true;
}

}  // namespace

int dayNumberOf(std::string_view s) {
  if (s.size() < 8 || s[2] != '/' || s[5] != '/') return -1;
  const int d = twoDigits(s, 0), m = twoDigits(s, 3), yy = twoDigits(s, 6);
  if (d < 1 || d > 31 || m < 1 || m > 12 || yy < 0) return -1;
  return daysFromCivil(yy < 80 ? 2000 + yy : 1900 + yy, m, d);
}

int dayNumberOf(const WallTime& t) { return daysFromCivil(t.year, t.month, t.day); }

int expireMessages(const BaseNumbers& base, int keepDays, const WallTime& today) {
  if (keepDays <= 0) return 0;
  Files& files = base.files;
  std::unique_ptr<RecordFile> index;
  int err = files.openRecords(kIndexName, index);
  ControlRecord control;
  if (err == kOk) err = readControl(*index, control);
  if (err != kOk) {
    base.journal.error(err, place::kExpiryIndex, {}, kIndexName);
    return 0;
  }
  // The records the file holds, not lastNumber alone: it may be behind
  // them (a crash before the control record's write) or far past them.
  bool damaged = false;
  const int last = std::min(highestNumber(files, control, damaged), kMaxMessageNumber);
  std::vector<bool> kept(static_cast<size_t>(last) + 1, false);
  if (!keptNumbers(base, kept)) return 0;

  const int todayNumber = dayNumberOf(today);
  std::vector<int> expired;
  for (int n = 2; n <= last; ++n) {
    MessageHeader h;
    err = readHeader(*index, n, h);
    if (err != kOk) {
      base.journal.error(err, place::kExpiryIndex, {}, kIndexName);
      continue;
    }
    if (isDeleted(h) || kept[static_cast<size_t>(n)]) continue;
    const int day = dayNumberOf(h.date);
    if (day < 0 || todayNumber - day <= keepDays) continue;
    // As Del does it, the header first; written without a sync of its own,
    // as the one sync below comes before any text is removed.
    h.status = "D";
    err = index->write(n, encodeRecord(h));
    if (err != kOk) {
      base.journal.error(err, place::kExpiryIndex, {}, kIndexName);
      continue;
    }
    expired.push_back(n);
  }
  err = index->sync();
  if (err == kOk) err = index->close();
  if (err != kOk) {
    // Headers marked but perhaps not on the disk: their texts stay.
    base.journal.error(err, place::kExpiryIndex, {}, kIndexName);
    return 0;
  }
  // Logged once the marks are durable, before the removals: a kill among
  // them leaves texts for the pack to remove, and the expiry in the log.
  const int count = static_cast<int>(expired.size());
  base.journal.log("Scaduti" + numberText(count) + " messaggi oltre" + numberText(keepDays) + " giorni");
  for (int n : expired) {
    err = files.remove(messageFileName(n));
    if (err != kOk) base.journal.error(err, place::kExpiryRemoveText, {}, messageFileName(n));
  }
  return count;
}

}  // namespace kvt
