// Fuzz target: the daily housekeeping over any base: a KVT.MES written by
// anyone, a queue file of a BBS the schedule does not name, a waiting-
// messages file, and perhaps a pack plan (KVT.PAK) left by a pack cut short.
// The clock stands just past midnight with KEEP set, so the day's run
// rotates the logs, expires the old messages and packs the base.
//
// Input: byte 0 picks KEEP (bits 0-1: 1, 2, 30 days or off) and which
// records have a text (bit 2: every one, else the odd ones); bytes 1-2 and
// 3-4 are the lengths (little-endian, each at most 1 KB) of the KVT.PAK
// text and of the "MF" queue text; then those texts, then KVT.MES (its
// first 48 records). A KVT.PAK of length 0 is no plan.
//
// With no plan, a queue names only live messages with their texts before
// and after: each message a queue named keeps its text and stays named;
// every live header afterwards has the text of one that was live before; no
// draft of a pack is left. The pack alone over the same base (no expiry)
// keeps exactly the live texts it found, and a plan whose removal did not
// land, finished again at start-up, leaves the base the first finish left. With a plan, only what a committed plan may do is
// done, so the target looks for faults of the code alone (a crash, a
// sanitizer report): a plan written by anyone is no pack of this base.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/test_kit.h"
#include "store/test_transfer.h"
#include "store/base_numbers.h"
#include "store/housekeeping.h"
#include "store/message_index.h"
#include "store/numbered_files.h"
#include "store/packing.h"
#include "platform/errors.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

constexpr size_t kRecord = RecordFile::kRecordSize;
constexpr size_t kMaxRecords = 48;
constexpr size_t kMaxText = 1024;
constexpr const char* kQueueName = "MFIK2XYZ";  // a BBS the schedule does not name

KVT_FUZZ_CHECK size_t lengthAt(const uint8_t* data) {
  return std::min(static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8), kMaxText);
}

KVT_FUZZ_CHECK std::string textOf(int n) { return "testo " + std::to_string(n) + "\r\n"; }

// Live headers (status other than "D") by number, of the records the bytes
// hold; those with their text file.
KVT_FUZZ_CHECK std::map<int, std::string> liveTexts(MemoryFiles& dir) {
  std::map<int, std::string> out;
  const std::string_view index = dir.view(kIndexName);
  const size_t records = std::min((index.size() + kRecord - 1) / kRecord, kMaxRecords + 8);
  for (size_t n = 2; n <= records; ++n) {
    const size_t at = (n - 1) * kRecord;
    if (at < index.size() && index[at] == 'D') continue;
    const std::string name = messageFileName(static_cast<int>(n));
    if (dir.exists(name)) out[static_cast<int>(n)] = dir.contents(name);
  }
  return out;
}

// The queue as the station reads it: a last line with no line end is a
// torn append and names nothing (up to a Ctrl-Z, the text is whole).
KVT_FUZZ_CHECK std::string wholeLines(const std::string& text) {
  if (text.empty() || text.find('\x1a') != std::string::npos) return text;
  const size_t lastEnd = text.find_last_of("\r\n");
  return lastEnd == std::string::npos ? std::string() : text.substr(0, lastEnd + 1);
}

KVT_FUZZ_CHECK void checkAfter(MemoryFiles& dir, const std::map<int, std::string>& before, const std::string& queueBefore) {
  const std::map<int, std::string> after = liveTexts(dir);
  std::vector<std::string> textsBefore;
  textsBefore.reserve(before.size());
  for (const auto& [n, text] : before) textsBefore.push_back(text);
  std::sort(textsBefore.begin(), textsBefore.end());
  for (const auto& [n, text] : after) {
    if (!std::binary_search(textsBefore.begin(), textsBefore.end(), text)) fuzz::fail("housekeeping: a live header has a text it never had");
  }
  // What the queue named, live with its text, is still named, live, with it.
  std::vector<std::string> namedAfter;
  for (int n : queueNumbers(dir.contents(kQueueName))) {
    const auto it = after.find(n);
    if (it != after.end()) namedAfter.push_back(it->second);
  }
  std::sort(namedAfter.begin(), namedAfter.end());
  for (int n : queueNumbers(wholeLines(queueBefore))) {
    const auto it = before.find(n);
    if (it == before.end()) continue;
    if (!std::binary_search(namedAfter.begin(), namedAfter.end(), it->second)) fuzz::fail("housekeeping: a queued message lost");
  }
  for (const char* draft : {"KVT.NEW", "KVT.PLN", "KVT.PAK", "MFIK2XYZ.PAK", "RFIW2BSR.PAK"}) {
    if (dir.exists(draft)) fuzz::fail("housekeeping: a pack's draft left behind");
  }
}

// The texts of the live headers, as a sorted list: what a pack must keep,
// whatever numbers they end under.
KVT_FUZZ_CHECK std::vector<std::string> textsOf(const std::map<int, std::string>& live) {
  std::vector<std::string> out;
  out.reserve(live.size());
  for (const auto& [n, text] : live) out.push_back(text);
  std::sort(out.begin(), out.end());
  return out;
}

// Every file but the logs, by name: the base as a whole.
KVT_FUZZ_CHECK std::map<std::string, std::string> baseOf(MemoryFiles& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& name : dir.names()) {
    if (name != "KVT.LOG" && name != "KVT.ERR") out[name] = dir.contents(name);
  }
  return out;
}

void putBase(StoreKit& ms, const std::string& index, const std::string& queue, bool allTexts) {
  ms.dir.put(kIndexName, index);
  ms.dir.put(kQueueName, queue);
  const size_t records = (index.size() + kRecord - 1) / kRecord;
  for (size_t n = 2; n <= records; ++n) {
    if (allTexts || n % 2 == 1) ms.dir.put(messageFileName(static_cast<int>(n)), textOf(static_cast<int>(n)));
  }
}

// The pack alone, with no expiry before it: the live texts after are the
// live texts before (none lost, none gained, however numbered). The plan's
// removal is made to fail once, as a cut before it reached the disk would
// leave it, so the next start-up finishes the plan a second time: the base
// must be the one the first finish left.
KVT_FUZZ_CHECK void checkPackAlone(const std::string& index, const std::string& queue, bool allTexts) {
  StoreKit ms;
  transfer_test::useBsrEntry(ms.schedule);
  putBase(ms, index, queue, allTexts);
  const std::vector<std::string> before = textsOf(liveTexts(ms.dir));
  ms.files.failRemove("KVT.PAK", kErrDeviceIo, 1);
  const PackOutcome out = packBase(ms.numbers(), ms.screen);
  if (out.result == PackResult::Packed) fuzz::fail("pack: done although the plan could not be removed");
  if (ms.dir.exists("KVT.PAK")) {
    std::map<std::string, std::string> once = baseOf(ms.dir);
    once.erase("KVT.PAK");
    if (!finishPack(ms.files, ms.journal, ms.schedule)) fuzz::fail("pack: a committed plan not finished again");
    if (baseOf(ms.dir) != once) fuzz::fail("pack: a plan finished twice differs from once");
  }
  if (out.screenUsed) return;  // the check of an open batch may drop headers with their texts
  if (textsOf(liveTexts(ms.dir)) != before) fuzz::fail("pack: the live texts changed");
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(housekeeping) {
  using namespace kvt;
  if (size < 5) return 0;
  StoreKit ms;
  const uint8_t options = data[0];
  const int keepChoices[] = {1, 2, 30, 0};
  ms.config.keepDays = keepChoices[options & 3];
  const bool allTexts = (options & 4) != 0;
  size_t at = 5;
  const size_t planLength = std::min(lengthAt(data + 1), size - at);
  const std::string plan(reinterpret_cast<const char*>(data + at), planLength);
  at += planLength;
  const size_t queueLength = std::min(lengthAt(data + 3), size - at);
  const std::string queue(reinterpret_cast<const char*>(data + at), queueLength);
  at += queueLength;
  const std::string index(reinterpret_cast<const char*>(data + at), std::min(size - at, kMaxRecords * kRecord));

  transfer_test::useBsrEntry(ms.schedule);
  putBase(ms, index, queue, allTexts);
  if (!plan.empty()) ms.dir.put("KVT.PAK", plan);
  const std::map<int, std::string> before = liveTexts(ms.dir);

  // Just past midnight, the day after the last run.
  ms.clock.setWall(WallTime{2026, 3, 6, 0, 1, 0, 0});
  ms.housekeeping.doneDay = "05/03/26";
  keepHouse(ms.numbers(), ms.housekeeping, ms.notices, ms.screen, ms.clock, ms.config.keepDays, false,
            ms.nextCall.nextCallTime);
  if (plan.empty()) {
    checkAfter(ms.dir, before, queue);
    checkPackAlone(index, queue, allTexts);
  }
  return 0;
}
