// The demo as a new user starts it (tools/demo.sh in an 80x25 terminal):
// the station starts clean, makes its call within the next minute or two
// and ends on Escape, and KVT.ERR is never written. The demo runs under the
// fake clock the other end-to-end tests use: the script, the simulator and
// the station all read it, and the clock is moved to just before the call
// instead of waiting for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/e2e/harness.h"

namespace e2e {
namespace {

TEST(DemoEndToEnd, ACleanStartCallsAndLeavesNoErrorLine) {
  if (!fileExists(TMUX_PROGRAM)) GTEST_SKIP() << "tmux is missing (make deps installs it)";
  if (!fileExists(FAKETIME_LIBRARY)) GTEST_SKIP() << "libfaketime is missing (make deps installs it)";
  Rig rig;
  const std::string build = std::filesystem::path(KVT_BINARY).parent_path().string();
  const std::string demo = rig.path("demo");
  // 16 s before a whole minute: the script schedules the call for 10:30:00.
  // Only the wall clock is faked; the simulator's and the station's timers
  // keep the real monotonic clock.
  rig.moveClock("@2024-03-10 10:29:44");
  const std::string fakeClock = "FAKETIME_TIMESTAMP_FILE='" + rig.path("faketime.rc") +
                                "' FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD='" +
                                std::string(FAKETIME_LIBRARY) + "' ASAN_OPTIONS=verify_asan_link_order=0";
  ASSERT_TRUE(rig.startInTerminal("env " + fakeClock + " sh '" + std::string(KVT_SOURCE_DIR) + "/tools/demo.sh' '" +
                                  build + "' '" + demo + "'"));
  ASSERT_TRUE(rig.waitScreen("Mi colleghero'", 30)) << rig.screen();
  ASSERT_TRUE(contains(rig.screen(), "alle 10:30:00")) << rig.screen();
  rig.moveClock("@2024-03-10 10:29:57");
  // The call at 10:30:00, to its bye.
  ASSERT_TRUE(waitFor([&] { return contains(readFile(demo + "/KVT.LOG"), "*** DISCONNECTED"); }, 150))
      << rig.screen() << readFile(demo + "/KVT.LOG");
  ASSERT_TRUE(rig.waitScreen("Mi colleghero'", 30)) << rig.screen();
  rig.keys("Escape");
  ASSERT_TRUE(rig.waitScreen("Demo finished", 20)) << rig.screen();

  EXPECT_FALSE(fileExists(demo + "/KVT.ERR")) << readFile(demo + "/KVT.ERR");
  EXPECT_TRUE(fileExists(demo + "/KVT.CAN"));
  const std::string log = readFile(demo + "/KVT.LOG");
  EXPECT_TRUE(contains(log, "KILL MFIW2BSR")) << log;  // the queued message went out
  EXPECT_FALSE(contains(log, "Time out")) << log;
  EXPECT_TRUE(fileExists(demo + "/KVT.HLP"));
  EXPECT_EQ(readFile(demo + "/KVT.HLP"), readFile(std::string(KVT_SOURCE_DIR) + "/examples/KVT.HLP"));
}

}  // namespace
}  // namespace e2e
