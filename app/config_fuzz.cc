// Fuzz target: the input split at its first NUL byte into KVT.CNF and
// KVT.DAT (no NUL: no KVT.DAT, so the operator would be asked for an entry;
// the keyboard is empty, so the question ends at once), then start-up and a
// few passes of the main loop.
#include <string>
#include <string_view>

#include "app/main_loop.h"
#include "app/startup.h"
#include "app/station.h"
#include "app/memory_station.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

KVT_FUZZ_CHECK void checkStarted(const Station& st) {
  const Schedule& s = st.schedule;
  if (s.entryCount < 1 || s.entryCount > Schedule::kMaxEntries) fuzz::fail("config: entry count out of range");
  if (static_cast<int>(s.entries.size()) < s.entryCount) fuzz::fail("config: fewer entries than counted");
  if (s.currentEntry < 1 || s.currentEntry > s.entryCount) fuzz::fail("config: current entry out of range");
  if (st.config.profiles.size() > 10) fuzz::fail("config: more than ten profiles");
  if (st.profile == nullptr) fuzz::fail("config: started without a profile");
  if (st.promptText != st.profile->promptText) fuzz::fail("config: prompt differs from its profile");
  if (!st.nextCall.nextCallTime.empty() && st.nextCall.nextCallTime.size() != 8)
    fuzz::fail("config: bad next call time");
}

// Escape at the questions of an unusable KVT.DAT ends in order, with KVT.CAN
// and no message; every other stop says why.
KVT_FUZZ_CHECK void checkStopped(MemoryStation& ts) {
  if (ts.station.stopMessage.empty() && !ts.dir.exists("KVT.CAN")) fuzz::fail("config: start-up stopped without a message");
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(config) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kvt::MemoryStation ts;
  const size_t nul = input.find('\0');
  ts.dir.put("KVT.CNF", std::string(input.substr(0, nul)));
  if (nul != std::string_view::npos) ts.dir.put("KVT.DAT", std::string(input.substr(nul + 1)));
  ts.clock.setWall(kvt::WallTime{2026, 3, 5, 14, 59, 58});
  kvt::Station& st = ts.station;
  if (!kvt::startUp(st)) {
    kvt::checkStopped(ts);
    return 0;
  }
  kvt::checkStarted(st);
  for (int pass = 0; pass < 4 && !st.stopRequested; ++pass) {
    kvt::runPass(st);
    kvt::checkStarted(st);
  }
  return 0;
}
