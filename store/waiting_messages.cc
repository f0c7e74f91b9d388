/*
 * Keeps one BBS's unread messages in memory and mirrors them in that BBS's queue file. loadWaiting
 * comes first, because it sets reg.bbsCall, which the save and the append use to pick the file.
 * Removals change only the memory and raise waitingUnsaved, which a later successful saveWaiting
 * clears by rewriting the file whole.
 */
#include "store/waiting_messages.h"

#include <algorithm>
#include <vector>

#include "core/error_places.h"
#include "core/journal.h"
#include "store/read_queue.h"

namespace kvt {

bool loadWaiting(Registration& reg, Files& files, Journal& journal, const std::string& bbsCall, std::string_view line) {
  // A broken list is dropped even for the same BBS, so its file is tried again on each load.
  if (reg.waitingLoaded && (reg.bbsCall != bbsCall || reg.waitingBroken)) {
    // The other BBS's messages stay in its own file for its next call.
    if (reg.waitingUnsaved) saveWaiting(reg, files, journal, line);
    reg.waiting.clear();
    reg.waitingLoaded = false;
  }
  reg.bbsCall = bbsCall;
  reg.waitingWriteLogged = false;
  reg.listingUnrecorded = false;
  if (reg.waitingLoaded) return true;
  const int err = loadReadQueue(files, bbsCall, reg.waiting);
  // Set even when the read failed: appends go on, and waitingBroken keeps saveWaiting off the
  // file.
  reg.waitingLoaded = true;
  reg.waitingUnsaved = false;
  reg.waitingBroken = err != 0;
  if (err != 0) {
    // Unreadable: never rewritten, so what it holds is not lost; new
    // messages are still appended to it.
    journal.error(err, place::kWaitingList, line, readQueueName(reg.bbsCall));
    reg.waiting.clear();
    return false;
  }
  // A message that found its way in twice is read once.
  std::vector<ListedMessage> unique;
  for (ListedMessage& m : reg.waiting) {
    if (std::none_of(unique.begin(), unique.end(),
                     [&](const ListedMessage& u) { return u.bbsNumber == m.bbsNumber; })) {
      unique.push_back(std::move(m));
    }
  }
  // Moving entries out leaves reg.waiting's size unchanged, so a difference means duplicates: 101,
  // 102, 101 gives 2 against 3, and the file needs a rewrite.
  reg.waitingUnsaved = unique.size() != reg.waiting.size();
  reg.waiting = std::move(unique);
  return true;
}

void saveWaiting(Registration& reg, Files& files, Journal& journal, std::string_view line) {
  if (!reg.waitingLoaded || reg.waitingBroken) return;
  const int err = saveReadQueue(files, reg.bbsCall, reg.waiting);
  reg.waitingUnsaved = err != 0;
  // The whole list is now on disk, including messages whose append had failed.
  if (err == 0) reg.listingUnrecorded = false;
  if (err != 0 && !reg.waitingWriteLogged) journal.error(err, place::kWaitingList, line, readQueueName(reg.bbsCall));
  if (err != 0) reg.waitingWriteLogged = true;
}

// Writes to the file only; reg.waiting is not touched, so a later rewrite holds m only if it was
// also put there.
void appendWaiting(Registration& reg, Files& files, Journal& journal, const ListedMessage& m, std::string_view line) {
  const int err = appendReadQueue(files, reg.bbsCall, m);
  if (err == 0) return;
  if (!reg.waitingWriteLogged) journal.error(err, place::kWaitingList, line, readQueueName(reg.bbsCall));
  reg.waitingWriteLogged = true;
  reg.waitingUnsaved = true;
  reg.listingUnrecorded = true;
}

bool isWaiting(const Registration& reg, const std::string& bbsNumber) {
  return std::any_of(reg.waiting.begin(), reg.waiting.end(),
                     [&](const ListedMessage& m) { return m.bbsNumber == bbsNumber; });
}

void stopWaiting(Registration& reg, int local, const std::string& bbsNumber) {
  // Both values must match, as messages without a local number all share 0.
  std::erase_if(reg.waiting, [&](const ListedMessage& m) { return m.local == local && m.bbsNumber == bbsNumber; });
  reg.waitingUnsaved = true;
}

}  // namespace kvt
