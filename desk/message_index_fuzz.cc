// Fuzz target: a KVT.MES written by anyone (a damaged disk, another
// program, a hand edit), read by the database check and then by the day
// list. The first byte picks the day-list filter (bits 0-1), which messages
// have a text file (bits 2-3) and, bit 4, a batch marked closed: the list
// then reads the index as it is, without the check. The second byte gives
// how many of the next bytes are keys pressed in the list (read, print,
// kill, pages, Escape); the rest is the index, its first 48 records taken.
//
// The check may only mark headers deleted, and only those whose text is
// missing; it leaves every other byte of a record as it found it and never
// creates a live header. Of the ControlRecord it clears the dirty flag and
// mends a lastNumber that disagrees with the records the file holds (NaN,
// negative, infinite, past the end or behind it) to their count, so never
// below the last live header; a sound one it leaves alone. The list may only
// mark records deleted and remove the texts of the records it marked.
//
// Paging: over what the check left, listed with "99", the same keys used
// only to turn pages (each key byte as Page Down, Page Up, Home or End),
// then Page Down and Page Up from a page that has more after it, show the
// same screen as those keys alone, as long as no header is deleted (the
// back correction counts every deleted header the scans passed, so Page Up
// may land elsewhere then, as it may in a list filtered by day).
#include <bit>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "desk/test_kit.h"
#include "platform/keyboard.h"
#include "store/database_check.h"
#include "desk/day_list.h"
#include "store/message_index.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

constexpr size_t kRecord = RecordFile::kRecordSize;
constexpr size_t kStatusByte = 0;
constexpr size_t kMaxRecords = 48;
constexpr size_t kNumberByte = 65;
constexpr size_t kDirtyByte = 75;

const Key kListKeys[] = {keys::kEnter, keys::kDelete, keys::kInsert, keys::kUp,   keys::kDown,
                         keys::kPageDown, keys::kPageUp, keys::kEnd, keys::kHome, keys::kEscape,
                         Key{'x', false}};

KVT_FUZZ_CHECK std::string_view record(std::string_view index, size_t n) {
  const size_t at = (n - 1) * kRecord;
  return at >= index.size() ? std::string_view() : index.substr(at, kRecord);
}

// The record as a read gives it: its bytes, then zeros.
KVT_FUZZ_CHECK bool sameAsRead(std::string_view was, std::string_view now) {
  if (now.substr(0, was.size()) != was) return false;
  return now.find_first_not_of('\0', was.size()) == std::string_view::npos;
}

KVT_FUZZ_CHECK bool deleted(std::string_view rec) { return !rec.empty() && rec[kStatusByte] == 'D'; }

// Every header the check or the list wrote: a live record as it was but for
// its status, now "D" (a short last record read with zeros after its
// bytes). Past the old end the record must be a deleted one.
KVT_FUZZ_CHECK void checkOnlyDeletions(std::string_view before, std::string_view after, const char* what) {
  const size_t records = (after.size() + kRecord - 1) / kRecord;
  for (size_t n = 2; n <= records; ++n) {
    const std::string_view was = record(before, n);
    const std::string_view now = record(after, n);
    // A short last record grows with zeros when a later record is written.
    if (sameAsRead(was, now)) continue;
    if (!deleted(now) || deleted(was)) fuzz::fail(what);
    if (was.empty()) continue;
    for (size_t i = 1; i < now.size(); ++i) {
      if (now[i] != (i < was.size() ? was[i] : '\0')) fuzz::fail(what);
    }
  }
}

// lastNumber as the bytes of record 1 hold it (zeros past the end).
KVT_FUZZ_CHECK float lastNumberBytes(std::string_view index) {
  char bytes[4] = {};
  for (size_t i = 0; i < 4 && kNumberByte + i < index.size(); ++i) bytes[i] = index[kNumberByte + i];
  float f = 0;
  std::memcpy(&f, bytes, sizeof f);
  return f;
}

// The ControlRecord after the check: the batch closed; lastNumber kept when
// it agrees with the count of records, else that count (at most the
// highest number handed out); no other byte touched.
KVT_FUZZ_CHECK void checkControl(std::string_view index, std::string_view checked) {
  const std::string_view now = record(checked, 1);
  if (now.size() <= kDirtyByte || now[kDirtyByte] != '0') fuzz::fail("check: the batch is not marked closed");
  for (size_t i = 0; i < std::min(index.size(), kRecord); ++i) {
    const bool number = i >= kNumberByte && i < kNumberByte + 4;
    if (i != kDirtyByte && !number && index[i] != checked[i]) fuzz::fail("check: the control record changed");
  }
  const int records = static_cast<int>((index.size() + kRecord - 1) / kRecord);
  const float was = lastNumberBytes(index);
  const bool sound = std::isfinite(was) && was >= 0 && was < 1e9f &&
                     std::max(static_cast<int>(was), 1) == std::max(records, 1);
  const float is = lastNumberBytes(checked);
  if (sound) {
    if (std::bit_cast<uint32_t>(was) != std::bit_cast<uint32_t>(is)) fuzz::fail("check: a sound lastNumber changed");
    return;
  }
  const int counted = std::min(records, 9999);
  if (is != static_cast<float>(counted < 2 ? 0 : counted)) fuzz::fail("check: a damaged lastNumber not mended to the records");
  for (int n = counted; n > static_cast<int>(is) && n >= 2; --n) {
    if (!deleted(record(checked, static_cast<size_t>(n)))) fuzz::fail("check: lastNumber below a live header");
  }
}

// The text files the target can put, built once a process: record n's
// name and its text (records 2 to kMaxRecords).
struct Texts {
  std::vector<std::string> names;
  std::vector<std::string> texts;
  Texts() {
    for (size_t n = 0; n <= kMaxRecords; ++n) {
      names.push_back(messageFileName(static_cast<int>(n)));
      texts.push_back("testo " + std::to_string(n) + "\r\n");
    }
  }
};

const Texts& preparedTexts() {
  static const Texts texts;
  return texts;
}

// Whether the directory (its sorted names) holds record n's text: the target
// puts the texts under their exact names and nothing here makes others.
KVT_FUZZ_CHECK bool holds(const std::vector<std::string>& names, size_t n) {
  const Texts& t = preparedTexts();
  if (n < t.names.size()) return std::binary_search(names.begin(), names.end(), t.names[n]);
  return std::binary_search(names.begin(), names.end(), messageFileName(static_cast<int>(n)));
}

KVT_FUZZ_CHECK bool holdsName(const std::vector<std::string>& names, const std::string& name) {
  return std::binary_search(names.begin(), names.end(), name);
}

// After the check: only deletions, only of headers without text, every
// live header without text deleted, the ControlRecord mended, no file gone.
KVT_FUZZ_CHECK void checkAfterCheck(std::string_view index, std::string_view checked,
                                    const std::vector<std::string>& filesBefore, const std::vector<std::string>& filesAfter) {
  const size_t records = (index.size() + kRecord - 1) / kRecord;
  checkOnlyDeletions(index, checked, "check: a header changed beyond its status");
  for (size_t n = 2; n <= records; ++n) {
    if (deleted(record(checked, n)) && !deleted(record(index, n)) && holds(filesAfter, n))
      fuzz::fail("check: a header with its text was marked deleted");
  }
  // Every live header with a number the station hands out and no text is
  // now deleted.
  for (size_t n = 2; n <= std::min<size_t>(records, 9999); ++n) {
    if (!deleted(record(checked, n)) && !holds(filesAfter, n))
      fuzz::fail("check: a header without text stayed live");
  }
  checkControl(index, checked);
  for (const std::string& name : filesBefore) {
    if (!holdsName(filesAfter, name)) fuzz::fail("check: a file vanished");
  }
}

// After the list: only deletions, the ControlRecord as it was, and a text
// gone only with a record the list killed, and only its own.
KVT_FUZZ_CHECK void checkAfterList(std::string_view checked, std::string_view listed,
                                   const std::vector<std::string>& filesBefore, const std::vector<std::string>& filesAfter) {
  const size_t records = (checked.size() + kRecord - 1) / kRecord;
  checkOnlyDeletions(checked, listed, "day list: a header changed beyond its status");
  if (listed.substr(0, kRecord) != checked.substr(0, kRecord)) fuzz::fail("day list: the control record changed");
  std::vector<int> killedNames;
  for (size_t n = 2; n <= records; ++n) {
    if (!deleted(record(listed, n)) || deleted(record(checked, n))) continue;
    killedNames.push_back(static_cast<int>(n));
  }
  for (size_t n = 2; n <= records; ++n) {
    if (!holds(filesBefore, n) || holds(filesAfter, n)) continue;
    if (std::find(killedNames.begin(), killedNames.end(), static_cast<int>(n)) == killedNames.end())
      fuzz::fail("day list: the text of a record it did not kill vanished");
  }
}

// What the operator sees: every cell's glyph and attribute.
KVT_FUZZ_CHECK bool sameCells(const Screen& a, const Screen& b) {
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= Screen::kCols; ++c) {
      if (!(a.cell(r, c) == b.cell(r, c))) return false;
    }
  }
  return true;
}

const Key kPageKeys[] = {keys::kPageDown, keys::kPageUp, keys::kHome, keys::kEnd};

// The list with "99" over the index, the page keys of the input, then more.
KVT_FUZZ_CHECK Screen listedWith(const std::string& index, const uint8_t* keyBytes, size_t keyCount,
                                 std::initializer_list<Key> more) {
  DeskKit ms;
  ms.clock.setWall(WallTime{2026, 3, 5, 10, 0, 0});
  ms.dir.put(kIndexName, index);
  ms.keyboard.type("99");
  ms.keyboard.press(keys::kEnter);
  for (size_t k = 0; k < keyCount; ++k) ms.keyboard.press(kPageKeys[keyBytes[k] % std::size(kPageKeys)]);
  for (Key k : more) ms.keyboard.press(k);
  showDayList(ms.files, ms.messageBase, ms.screen, ms.keyboard, ms.waiter, ms.printer, ms.clock, ms.journal,
              ms.dayList);
  return ms.screen;
}

KVT_FUZZ_CHECK void checkPageDownThenUp(const std::string& checked, const uint8_t* keyBytes, size_t keyCount) {
  const size_t records = (checked.size() + kRecord - 1) / kRecord;
  for (size_t n = 2; n <= records; ++n) {
    if (deleted(record(checked, n))) return;
  }
  const Screen before = listedWith(checked, keyBytes, keyCount, {});
  // The up-down arrow: the scan stopped short of the last header, so the
  // page is full and Page Down has somewhere to go.
  if (before.cell(1, 79).ch != 23) return;
  const Screen after = listedWith(checked, keyBytes, keyCount, {keys::kPageDown, keys::kPageUp});
  if (!sameCells(after, before)) fuzz::fail("day list: Page Down then Page Up shows another screen");
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(message_index) {
  using namespace kvt;
  if (size < 2) return 0;
  DeskKit ms;
  ms.clock.setWall(WallTime{2026, 3, 5, 10, 0, 0});
  const uint8_t options = data[0];
  const bool closedBatch = (options & 0x10) != 0;
  const size_t keyCount = std::min<size_t>(data[1] % 32, size - 2);
  // At most kMaxRecords records: enough for pages before and after, and
  // each record more is only more of the same reads.
  const std::string index(reinterpret_cast<const char*>(data + 2 + keyCount),
                          std::min(size - 2 - keyCount, kMaxRecords * kRecord));
  ms.dir.put(kIndexName, index);

  // Texts for some of the headers: none, every one, the even or the odd ones.
  const size_t records = (index.size() + kRecord - 1) / kRecord;
  const int texts = (options >> 2) & 3;
  for (size_t n = 2; n <= records; ++n) {
    if (texts == 1 || (texts == 2 && n % 2 == 0) || (texts == 3 && n % 2 == 1))
      ms.dir.put(preparedTexts().names[n], preparedTexts().texts[n]);
  }
  const std::vector<std::string> filesBefore = ms.dir.names();

  std::string checked = index;
  if (!closedBatch) {
    // The check, as start-up runs it.
    std::unique_ptr<RecordFile> opened;
    if (ms.files.openRecords(kIndexName, opened) != 0) fuzz::fail("index: cannot open");
    checkDatabase(ms.screen, ms.files, ms.journal, *opened);
    opened->close();
    checked = ms.dir.contents(kIndexName);
    checkAfterCheck(index, checked, filesBefore, ms.dir.names());
  }

  // The day list over what the check left, then the keys; when they run
  // out the list sees Escape.
  const char* const filters[] = {"99", "", "05", "31"};
  ms.keyboard.type(filters[options & 3]);
  ms.keyboard.press(keys::kEnter);
  for (size_t k = 0; k < keyCount; ++k) ms.keyboard.press(kListKeys[data[2 + k] % std::size(kListKeys)]);
  showDayList(ms.files, ms.messageBase, ms.screen, ms.keyboard, ms.waiter, ms.printer, ms.clock, ms.journal,
              ms.dayList);
  checkAfterList(checked, ms.dir.view(kIndexName), filesBefore, ms.dir.names());
  checkPageDownThenUp(checked, data + 2, keyCount);
  return 0;
}
