// The demo as a new user starts it (tools/demo.sh in an 80x25 terminal):
// the station starts clean, makes its call within the next minute or two
// and ends on Escape, and KVT.ERR is never written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/e2e/harness.h"

namespace e2e {
namespace {

TEST(DemoEndToEnd, ACleanStartCallsAndLeavesNoErrorLine) {
  if (!fileExists(TMUX_PROGRAM)) GTEST_SKIP() << "tmux is missing (make deps installs it)";
  Rig rig;
  const std::string build = std::filesystem::path(KVT_BINARY).parent_path().string();
  const std::string demo = rig.path("demo");
  ASSERT_TRUE(rig.startInTerminal("sh '" + std::string(KVT_SOURCE_DIR) + "/tools/demo.sh' '" + build + "' '" + demo +
                                  "'"));
  ASSERT_TRUE(rig.waitScreen("Mi colleghero'", 30)) << rig.screen();
  // The call at the next whole minute (at least 15 s away), to its bye.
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
