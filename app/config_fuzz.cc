// Fuzz target: the input split at its first NUL byte into KVT.CNF and
// KVT.DAT (no NUL: no KVT.DAT, so the operator would be asked for an entry;
// the keyboard is empty, so the question ends at once), then start-up and a
// few passes of the main loop.
//
// Beside it, the files read, written back as the station writes them
// (core/config_print.h) and read again give the same records: a reader
// that loses or bends a field, or a writer that cannot say what the reader
// took, shows here.
#include <string>
#include <string_view>

#include "app/config_files.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "app/station.h"
#include "app/memory_station.h"
#include "core/config_print.h"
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

// KVT.CNF and KVT.DAT read by a station of their own, as start-up reads
// them.
struct Read {
  Config config;
  Schedule schedule;
};

KVT_FUZZ_CHECK bool readFiles(const std::string& cnf, const std::string* dat, Read& out) {
  MemoryStation ts;
  ts.dir.put("KVT.CNF", cnf);
  if (dat != nullptr) ts.dir.put("KVT.DAT", *dat);
  if (!loadConfig(ts.station)) return false;
  loadSchedule(ts.station);
  out.config = ts.station.config;
  out.schedule = ts.station.schedule;
  return true;
}

KVT_FUZZ_CHECK void checkWrittenBack(const std::string& cnf, const std::string* dat) {
  Read first;
  if (!readFiles(cnf, dat, first)) fuzz::fail("config: KVT.CNF there but not read");
  std::string cnfAgain;
  std::string datAgain;
  if (!printConfig(first.config, cnfAgain)) fuzz::fail("config: settings read that cannot be written back");
  if (!printSchedule(first.schedule, datAgain)) fuzz::fail("config: a schedule read that cannot be written back");
  Read again;
  if (!readFiles(cnfAgain, &datAgain, again)) fuzz::fail("config: the KVT.CNF written is not read");
  if (!(again.config == first.config)) fuzz::fail("config: KVT.CNF written back reads as other settings");
  // Without a usable KVT.DAT the operator is asked (the keyboard is empty
  // here, so nothing is typed): then there is no schedule to compare.
  if (first.schedule.entryCount == 0) return;
  if (!(again.schedule.entries == first.schedule.entries) || again.schedule.entryCount != first.schedule.entryCount)
    fuzz::fail("config: KVT.DAT written back reads as another schedule");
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
  {
    const std::string dat = nul == std::string_view::npos ? std::string() : std::string(input.substr(nul + 1));
    kvt::checkWrittenBack(std::string(input.substr(0, nul)), nul == std::string_view::npos ? nullptr : &dat);
  }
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
