// The installed package: one demo call from the installed example working
// directory, the installed kvt against the installed kvt-tncsim. Runs only
// when KVT_E2E_INSTALLED is set (make deb-check sets it after dpkg -i);
// KVT_E2E_PREFIX (default /usr) says where the package put its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tools/e2e/harness.h"

namespace e2e {
namespace {

TEST(InstalledExample, DemoCallFromTheInstalledExampleAgainstTheInstalledSimulator) {
  if (!std::getenv("KVT_E2E_INSTALLED")) GTEST_SKIP() << "set KVT_E2E_INSTALLED=1 to check an installed package";
  if (!fileExists(TMUX_PROGRAM) || !fileExists(FAKETIME_LIBRARY)) GTEST_SKIP() << "tmux or libfaketime is missing";
  const char* p = std::getenv("KVT_E2E_PREFIX");
  const std::string prefix = p ? p : "/usr";
  const std::string example = prefix + "/share/doc/kvt/examples/tncsim";
  ASSERT_TRUE(fileExists(prefix + "/bin/kvt")) << prefix << "/bin/kvt";
  ASSERT_TRUE(fileExists(prefix + "/bin/kvt-tncsim"));
  ASSERT_TRUE(fileExists(example + "/KVT.CNF")) << example;

  Rig rig;
  rig.useBinaries(prefix + "/bin/kvt", prefix + "/bin/kvt-tncsim");
  for (const char* name : {"KVT.CNF", "KVT.DAT", "KVT.HLP"})
    std::filesystem::copy_file(example + "/" + name, rig.stationPath(name));
  // The simulator as the example's README starts it; the station's clock a
  // few seconds before the example's call minute (30).
  ASSERT_TRUE(rig.startSim({"--kind", "fbb", "--bbs", "IW2BSR", "--node", "IR2UFV", "--rate", "0",
                            "--connect-delay", "300"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:45"));
  ASSERT_TRUE(rig.waitScreen("Mi colleghero'", 20)) << rig.screenDump();
  ASSERT_TRUE(rig.waitSimLog("bbs closes the link", 120)) << rig.screenDump();
  // The three listed messages are in the base, the call in the log.
  ASSERT_TRUE(waitFor([&] {
    const auto idx = readIndex(rig.stationPath("KVT.MES"));
    return idx.size() == 4 && idx[0].dirtyFlag == "0";
  }, 20)) << rig.screenDump();
  const std::string rx = rig.received();
  EXPECT_NE(rx.find("C IR2UFV  \rC IW2BSR  \r"), std::string::npos) << rx;
  EXPECT_NE(rx.find("B\r"), std::string::npos) << rx;
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10)) << rig.screenDump();
  // The radio path answered: no self-check line.
  const std::string errors = readFile(rig.stationPath("KVT.ERR"));
  EXPECT_EQ(errors.find(" 840 "), std::string::npos) << errors;
  EXPECT_EQ(errors.find(" 850 "), std::string::npos) << errors;
}

}  // namespace
}  // namespace e2e
