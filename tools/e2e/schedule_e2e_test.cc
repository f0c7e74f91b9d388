// End-to-end: the whole schedule in one run (CALLS=ALL). Three entries for
// three BBSs of one simulated TNC, each with its own minute and window, over
// three hours of a fake clock that jumps to just before each call.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/e2e/harness.h"
#include "tools/e2e/station_fixture.h"

namespace e2e {
namespace {

size_t countOf(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

class ScheduleEndToEnd : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    if (!IsSkipped()) needFaketime();
  }
  // Row 22 of the main screen, once it names this entry and time.
  bool nextCallShown(const std::string& entry, const std::string& time, double seconds = 20) {
    return waitFor([&] {
      const std::string s = rig.screen();
      const size_t row = s.find(" Mi colleghero' con " + entry);
      return row != std::string::npos && s.find("alle " + time, row) != std::string::npos &&
             s.find("alle " + time, row) < s.find('\n', row);
    }, seconds);
  }
  // A private message for the selected entry's BBS, through the "M" dialogue.
  void compose(const std::string& subject) {
    ASSERT_NO_FATAL_FAILURE(queueMessage(subject, {"testo per " + subject}));
    ASSERT_TRUE(mainScreenShown(10)) << rig.screenDump();
  }
  bool byes(const std::string& bbs, size_t n, double seconds = 60) {
    return waitFor([&] { return countOf(rig.simLog(), "at bbs " + bbs + ": bye") >= n; }, seconds);
  }
  // Between calls the traffic table is back with the stations heard.
  bool trafficShown(double seconds = 30) {
    return waitFor([&] {
      const std::string s = rig.screen();
      return contains(s, "Mi colleghero'") && (contains(s, "IW2ABC") || contains(s, "IK2XYZ") || contains(s, "I2KFX"));
    }, seconds);
  }
};

TEST_F(ScheduleEndToEnd, ThreeBbsEachInItsWindowWithItsOwnMessage) {
  // Each BBS has its own prompt, so each its own profile.
  std::vector<std::string> cnf{"C./tnc:9600,N,8,1", "H TNC=K BEEP=N MYCALL=IW2E2E CALLS=ALL"};
  for (const std::string bbs : {"IW2BSR", "IK1AAA", "I2BBB"}) {
    std::string line = runCapture({TNCSIM_BINARY, "--print-profile", "--kind", "fbb5", "--bbs", bbs});
    line = line.substr(0, line.find('\n'));
    cnf.push_back(line.replace(1, 8, "FBB5" + bbs.substr(bbs.size() - 3) + " "));
  }
  cnf.push_back("* fine");
  rig.writeLines("KVT.CNF", cnf);
  // 1: IW2BSR at :10 in hours 10-11; 2: IK1AAA at :30 in hours 11-12; 3:
  // I2BBB through the node at :30 in hour 12 (with entry 2 at the same
  // minute).
  rig.writeLines("KVT.DAT", {"IW2BSR          1000FBB5BSR 1012", "IK1AAA          3000FBB5AAA 1113",
                             "I2BBB   IR2UFV  3000FBB5BBB 1213", "* fine"});
  rig.writeHelp();
  ASSERT_TRUE(rig.startSim({"--also-bbs", "IK1AAA", "--also-bbs", "I2BBB", "--listed-before", "--rate", "600",
                            "--connect-delay", "200"}));
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:05:00"));
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
  ASSERT_TRUE(nextCallShown("1 IW2BSR", "10:10:00")) << rig.screenDump();

  // One message for each BBS, each composed with its entry selected.
  compose("per iw2bsr");
  rig.keys("Up");
  compose("per ik1aaa");
  rig.keys("Up");
  compose("per i2bbb");
  rig.keys("Up");  // back to entry 1
  for (const char* queue : {"MFIW2BSR", "MFIK1AAA", "MFI2BBB"}) EXPECT_TRUE(fileExists(rig.path(queue))) << queue;

  // Hour 10: entry 1 only.
  rig.moveClock("@2024-03-10 10:09:57");
  ASSERT_TRUE(byes("IW2BSR", 1)) << rig.screenDump();
  ASSERT_TRUE(trafficShown()) << rig.screenDump();
  EXPECT_TRUE(nextCallShown("1 IW2BSR", "11:10:00")) << rig.screenDump();

  // Hour 11: entry 1, then entry 2.
  rig.moveClock("@2024-03-10 11:09:57");
  ASSERT_TRUE(byes("IW2BSR", 2)) << rig.screenDump();
  ASSERT_TRUE(trafficShown()) << rig.screenDump();
  EXPECT_TRUE(nextCallShown("2 IK1AAA", "11:30:00")) << rig.screenDump();
  rig.moveClock("@2024-03-10 11:29:57");
  ASSERT_TRUE(byes("IK1AAA", 1)) << rig.screenDump();
  ASSERT_TRUE(trafficShown()) << rig.screenDump();
  // Entries 2 and 3 at the same minute: entry 2 first.
  EXPECT_TRUE(nextCallShown("2 IK1AAA", "12:30:00")) << rig.screenDump();

  // Hour 12: no call at entry 1's minute (its window is over), then
  // entries 2 and 3 at 12:30, one after the other.
  rig.moveClock("@2024-03-10 12:09:57");
  const size_t connectsBefore = countOf(rig.simLog(), "connecting ");
  ASSERT_TRUE(waitFor([&] { return contains(rig.screen(), "12:10:05"); }, 20)) << rig.screenDump();
  EXPECT_EQ(countOf(rig.simLog(), "connecting "), connectsBefore) << rig.simLog();
  rig.moveClock("@2024-03-10 12:29:57");
  ASSERT_TRUE(byes("IK1AAA", 2)) << rig.screenDump();
  ASSERT_TRUE(byes("I2BBB", 1)) << rig.screenDump();
  ASSERT_TRUE(trafficShown()) << rig.screenDump();
  EXPECT_TRUE(nextCallShown("1 IW2BSR", "10:10:00")) << rig.screenDump();  // tomorrow

  // The calls in order on the wire.
  const std::string rx = rig.received();
  size_t at = 0;
  for (const std::string c : {"C IW2BSR  \r", "C IW2BSR  \r", "C IK1AAA  \r", "C IK1AAA  \r", "C IR2UFV  \rC I2BBB   \r"}) {
    const size_t found = rx.find(c, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << c << "\nin: " << rx;
    at = found + c.size();
  }
  EXPECT_EQ(rx.find("C ", at), std::string::npos) << "no further call";

  // Each BBS got its own message, once, and nothing else.
  for (const std::string bbs : {"IW2BSR", "IK1AAA", "I2BBB"}) {
    const std::string dir = bbs == "IW2BSR" ? rig.path("received/messages/") : rig.path("received/" + bbs + "/messages/");
    std::string subject = "PER " + bbs;
    std::string lower = bbs;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    EXPECT_EQ(readFile(dir + "0001.txt"), "Command: SP IW2XYZ\nSubject: " + subject + "\n\ntesto per per " + lower + "\n")
        << bbs;
    EXPECT_FALSE(fileExists(dir + "0002.txt")) << bbs;
    EXPECT_FALSE(fileExists(rig.path("MF" + bbs))) << bbs;
  }
  const std::string log = readFile(rig.path("KVT.LOG"));
  EXPECT_FALSE(contains(log, "Chiamata saltata")) << log;

  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

}  // namespace
}  // namespace e2e
