// The first screen with a TNC attached: the main screen is up before the
// set-up pause, not after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/startup.h"
#include "core/test_files.h"
#include "app/test_station.h"

namespace kvt {
namespace {

// What the operator sees at every pause.
class PauseShots : public Waiter {
 public:
  PauseShots(FakeWaiter& inner, const Screen& screen) : inner_(inner), screen_(screen) {}
  bool waitUntil(double deadline, bool watchLink) override { return inner_.waitUntil(deadline, watchLink); }
  void pause(double seconds) override {
    shots.push_back(screen_);
    inner_.pause(seconds);
  }
  std::vector<Screen> shots;

 private:
  FakeWaiter& inner_;
  const Screen& screen_;
};

bool shows(const Screen& screen, const std::string& text) {
  for (int r = 1; r <= Screen::kRows; ++r) {
    if (screen.rowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(FirstScreen, TheMainScreenIsUpBeforeTheSetUpPause) {
  TestStation ts;
  PauseShots waiter(ts.waiter, ts.screen);
  Station st{Platform{ts.clock, ts.link, ts.screen, ts.keyboard, ts.files, ts.printer, ts.tone, waiter}};
  ts.clock.setTimeOfDay(10, 0, 0);
  ts.dir.write("KVT.CNF", lines({"CCOM1:9600,N,8,1", "HTNC=K BEEP=N MYCALL=I1ZZZZ", profileLine("FBB     ", ">"), "fine"}));
  ts.dir.write("KVT.DAT", lines({"I1ABC           3000FBB     0023", "fine"}));
  ASSERT_TRUE(startUp(st)) << st.stopMessage;
  runPass(st);
  ASSERT_EQ(ts.link.written(), "CONO OFF\r\rCR ON\r\rMON ON\r\r");
  ASSERT_FALSE(waiter.shots.empty());
  const Screen& during = waiter.shots.front();
  EXPECT_TRUE(shows(during, st.version));
  EXPECT_TRUE(shows(during, "I1ABC"));
  // The notification is on again after the set-up, and the screen is the
  // same one the pass leaves.
  EXPECT_EQ(st.wire.receive(), ReceiveMode::On);
  EXPECT_EQ(during.rowText(6), ts.screen.rowText(6));
}

}  // namespace
}  // namespace kvt
