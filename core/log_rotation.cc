#include "core/log_rotation.h"

#include "core/error_places.h"
#include "core/logs.h"
#include "core/station.h"
#include "platform/errors.h"

namespace kvt {

int rotateLogs(Station& station) {
  struct Log {
    const char* name;
    const char* aside;
  };
  static constexpr Log kLogs[] = {{"KVT.LOG", "KVT.LO1"}, {"KVT.ERR", "KVT.ER1"}, {"KVT.CAN", "KVT.CA1"}};
  Files& files = station.io.files;
  int moved = 0;
  for (const Log& log : kLogs) {
    if (!files.exists(log.name)) continue;
    int64_t bytes = 0;
    int err = files.length(log.name, bytes);
    if (err == kOk && bytes <= kRotateAbove) continue;
    if (err == kOk) err = files.rename(log.name, log.aside);
    if (err != kOk) {
      logError(station, err, place::kRotateLog, log.name);
      continue;
    }
    ++moved;
    // The first line of the new log says where the old one went.
    appendLog(station, std::string(log.name) + " spostato in " + log.aside);
  }
  return moved;
}

}  // namespace kvt
