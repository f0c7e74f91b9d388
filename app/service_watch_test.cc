// The station under a service manager, on fakes: "ready" after the first
// screen, signs of life from the loop's passes only.
#include "app/service_watch.h"

#include <gtest/gtest.h>

#include <string>

#include "app/main_loop.h"
#include "app/startup.h"
#include "core/test_files.h"
#include "app/test_station.h"
#include "platform/fake_service_notifier.h"

namespace kvt {
namespace {

bool shows(const Screen& screen, const std::string& text) {
  for (int r = 1; r <= Screen::kRows; ++r) {
    if (screen.rowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

struct Watched : ::testing::Test {
  void SetUp() override {
    ts.clock.setTimeOfDay(10, 0, 0);
    ts.dir.write("KVT.CNF", lines({"CCOM1:9600,N,8,1", "HTNC=K BEEP=N MYCALL=I1ZZZZ", profileLine("FBB     ", ">"), "fine"}));
    ts.dir.write("KVT.DAT", lines({"I1ABC           3000FBB     0023", "fine"}));
    ts.waiter.beforeBlock = [&] { ++draws; };
  }
  std::vector<double> signsOfLife() const {
    std::vector<double> at;
    for (const auto& s : notifier.sent)
      if (s.message == "WATCHDOG=1") at.push_back(s.at);
    return at;
  }
  TestStation ts;
  FakeServiceNotifier notifier{ts.clock, 60};
  ServiceWatch watch{notifier};
  int draws = 0;
};

TEST_F(Watched, ReadyComesOnceAfterTheFirstScreenIsDrawn) {
  Station& st = ts.station;
  // What the terminal showed last: the screen model at each draw.
  Screen drawn;
  ts.waiter.beforeBlock = [&] {
    ++draws;
    drawn = ts.screen;
  };
  // The help first: its screens are drawn inside the first pass, and the
  // main screen after it.
  ts.keyboard.type("h\x1b");
  bool mainScreenAtReady = false;
  notifier.onSend = [&](const std::string& m) {
    if (m == "READY=1") mainScreenAtReady = shows(drawn, st.version) && shows(drawn, "I1ABC");
  };
  ASSERT_TRUE(startUp(st)) << st.stopMessage;
  watch.afterPass(st);
  EXPECT_TRUE(notifier.sent.empty()) << "start-up alone shows no screen";
  runPass(st);
  EXPECT_GE(draws, 1);
  watch.afterPass(st);
  for (int i = 0; i < 5; ++i) {
    runPass(st);
    watch.afterPass(st);
  }
  ASSERT_EQ(notifier.count("READY=1"), 1);
  EXPECT_EQ(notifier.sent.front().message, "READY=1") << "no sign of life before ready";
  EXPECT_TRUE(mainScreenAtReady) << "the main screen reached the terminal first";
  EXPECT_GE(notifier.count("WATCHDOG=1"), 5);
}

TEST_F(Watched, AHungPassStopsTheSignsOfLife) {
  Station& st = ts.station;
  ASSERT_TRUE(startUp(st)) << st.stopMessage;
  // The tenth wait of the loop stands for a step that hangs: 90 seconds go
  // by inside one pass.
  double hungFrom = 0, hungTo = 0;
  ts.waiter.onWait = [&] {
    if (ts.waiter.waits != 10) return;
    hungFrom = ts.clock.monotonic();
    ts.clock.advance(90);
    hungTo = ts.clock.monotonic();
  };
  for (int i = 0; i < 20; ++i) {
    runPass(st);
    watch.afterPass(st);
  }
  const std::vector<double> at = signsOfLife();
  ASSERT_GE(at.size(), 10u);
  ASSERT_GT(hungTo, hungFrom);
  for (size_t i = 1; i < at.size(); ++i) {
    const double gap = at[i] - at[i - 1];
    // Once a second while the loop passes; none while it hangs.
    EXPECT_FALSE(at[i] > hungFrom && at[i] < hungTo) << "sign of life during the hang at " << at[i];
    if (at[i - 1] <= hungFrom && at[i] >= hungTo) {
      EXPECT_GE(gap, 90);
    } else {
      EXPECT_LE(gap, 1.5) << "between " << at[i - 1] << " and " << at[i];
    }
  }
}

TEST(ServiceWatch, NoWatchdogMeansReadyOnlyAndAnEscapeSaysStopping) {
  TestStation ts;
  ts.clock.setTimeOfDay(10, 0, 0);
  ts.dir.write("KVT.CNF", lines({"CCOM1:9600,N,8,1", "HTNC=K BEEP=N MYCALL=I1ZZZZ", profileLine("FBB     ", ">"), "fine"}));
  ts.dir.write("KVT.DAT", lines({"I1ABC           3000FBB     0023", "fine"}));
  FakeServiceNotifier notifier(ts.clock, 0);
  ServiceWatch watch(notifier);
  ASSERT_TRUE(startUp(ts.station)) << ts.station.stopMessage;
  // Some seconds of passes, then Escape.
  ts.waiter.onWait = [&] {
    if (ts.waiter.waits == 8) ts.keyboard.type("\x1b");
  };
  mainLoop(ts.station, watch);
  ASSERT_EQ(notifier.sent.size(), 2u);
  EXPECT_EQ(notifier.sent[0].message, "READY=1");
  EXPECT_EQ(notifier.sent[1].message, "STOPPING=1");
}

}  // namespace
}  // namespace kvt
