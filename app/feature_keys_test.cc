// The feature keys in the main loop: each dialogue takes the whole screen,
// so a call under way is left to the time-out and the main screen comes back
// once the dialogue ends. The dialogues themselves leave the call alone.
#include <gtest/gtest.h>

#include <string>

#include "app/main_loop.h"
#include "app/startup.h"
#include "core/test_files.h"
#include "app/test_station.h"
#include "platform/keyboard.h"
#include "app/test_call_station.h"

namespace kvt {
namespace {

TEST(FeatureKeys, EachDialogueEndsACallUnderWayAndTheMainScreenComesBack) {
  struct Case {
    const char* name;
    std::string keys;  // the feature key, then what leaves its dialogue
  };
  const Case cases[] = {
      {"help", "H\x1b"},
      {"day list", "L\x1b"},
      {"transfer requests", "I\r"},
      {"message", "M\r"},
  };
  for (const Case& c : cases) {
    TestStation ts;
    Station& st = ts.station;
    ts.clock.setTimeOfDay(10, 0, 0);
    ts.dir.write("KVT.CNF", lines({"CCOM1:9600,N,8,1", "HTNC=K BEEP=N MYCALL=I1ZZZZ", profileLine("FBB     ", ">"), "fine"}));
    ts.dir.write("KVT.DAT", lines({"I1ABC           3000FBB     0023", "fine"}));
    ts.dir.write("KVT.HLP", lines({" Aiuto", "fine"}));
    ASSERT_TRUE(startUp(st)) << st.stopMessage;
    runPass(st);
    ASSERT_TRUE(st.call.state().screenValid) << c.name;
    testing::records(st.call).callActive = true;
    ts.keyboard.type(c.keys);
    for (int i = 0; i < 5 && !ts.keyboard.empty(); ++i) runPass(st);
    EXPECT_TRUE(ts.keyboard.empty()) << c.name;
    EXPECT_FALSE(st.call.state().callActive) << c.name;
    runPass(st);
    EXPECT_TRUE(st.call.state().screenValid) << c.name << ": the main screen is drawn again";
  }
}

}  // namespace
}  // namespace kvt
