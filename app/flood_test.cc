// A flooded channel (a fake TNC that never runs dry, each byte costing a
// little work) against the main loop, clicks on (BEEP=S): the keys and the
// call trigger are still served.
#include <gtest/gtest.h>

#include <string>

#include "app/main_loop.h"
#include "app/startup.h"
#include "core/test_files.h"
#include "app/test_station.h"
#include "calls/call.h"

namespace kvt {
namespace {

class Flood : public ::testing::Test {
 protected:
  void SetUp() override {
    ts.clock.setTimeOfDay(10, 4, 50);
    ts.dir.write("KVT.CNF", lines({"CCOM1:9600,N,8,1", "HTNC=K BEEP=S MYCALL=I1ZZZZ", profileLine("FBB     ", ">"), "fine"}));
    ts.dir.write("KVT.DAT", lines({"I1ABC           0500FBB     0023", "fine"}));
    ts.link.onWrite = [this](std::string_view bytes) {
      if (bytes == "MON OFF\r\r") monOffAt = timeOfDayText(ts.clock.now());
    };
    ASSERT_TRUE(startUp(st)) << st.stopMessage;
    ts.link.endless = [this] {
      ts.clock.advance(20e-6);
      // A loop that never hands back fails the test instead of hanging it.
      if (given > 5'000'000) ts.link.readFails = true;
      return frame[given++ % frame.size()];
    };
  }
  TestStation ts;
  Station& st = ts.station;
  const std::string frame = "IW2BSR>IR2UFV: <UI>\rSabato alle 21 in sezione\r";
  size_t given = 0;
  std::string monOffAt;
};

TEST_F(Flood, AKeyIsServedWithinOnePass) {
  for (int i = 0; i < 3; ++i) runPass(st);
  ASSERT_GT(given, 10000u);
  const int minute = st.nextCall.callMinute;
  ts.keyboard.type("+");
  runPass(st);
  EXPECT_EQ(st.nextCall.callMinute, minute + 1);
  EXPECT_TRUE(ts.keyboard.empty());
  // Escape ends the program in the next pass, flood or not.
  ts.keyboard.type("\x1b");
  runPass(st);
  EXPECT_TRUE(st.stopRequested);
}

TEST_F(Flood, TheTriggerFiresAtItsSecond) {
  for (int i = 0; i < 200 && monOffAt.empty(); ++i) runPass(st);
  EXPECT_EQ(monOffAt, "10:05:00");
  EXPECT_TRUE(st.call.state().callActive);
  // The monitor lines were served all along, and clicked.
  EXPECT_GT(st.traffic.frameTally + st.traffic.frameRate, 0);
  EXPECT_FALSE(ts.tone.frequencies.empty());
}

}  // namespace
}  // namespace kvt
