/*
 * Walks a fixed table of logs and renames each oversized one, noting a move in KVT.LOG and a
 * failure in KVT.ERR through the journal.
 */
#include "core/log_rotation.h"

#include "core/error_places.h"
#include "core/journal.h"
#include "platform/errors.h"

namespace kvt {

int rotateLogs(Files& files, Journal& journal) {
  struct Log {
    const char* name;
    const char* aside;
  };
  // KVT.LOG comes first, so the notes on later moves land in the new log and are not carried aside
  // with the old one.
  static constexpr Log kLogs[] = {{"KVT.LOG", "KVT.LO1"}, {"KVT.ERR", "KVT.ER1"}, {"KVT.CAN", "KVT.CA1"}, {"KVT.HIS", "KVT.HI1"}};
  int moved = 0;
  for (const Log& log : kLogs) {
    if (!files.exists(log.name)) continue;
    int64_t bytes = 0;
    int err = files.length(log.name, bytes);
    if (err == kOk && bytes <= kRotateAbove) continue;
    if (err == kOk) err = files.rename(log.name, log.aside);
    if (err != kOk) {
      journal.error(err, place::kRotateLog, {}, log.name);
      continue;
    }
    ++moved;
    // The first line of the new log says where the old one went.
    journal.log(std::string(log.name) + " spostato in " + log.aside);
  }
  return moved;
}

}  // namespace kvt
