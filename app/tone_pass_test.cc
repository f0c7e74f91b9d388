// Tunes against the main loop on the fake clock: the notes are switched at
// their own deadlines while the keys and the TNC's lines are served.
#include <gtest/gtest.h>

#include <string>

#include "app/main_loop.h"
#include "app/startup.h"
#include "core/test_files.h"
#include "app/test_station.h"
#include "screen/test_rows.h"
#include "screen/traffic_monitor.h"

namespace kvt {
namespace {

TEST(TonesInTheLoop, AnAlertSoundsNoteByNoteWhileKeysAndLinesAreServed) {
  TestStation ts;
  Station& st = ts.station;
  ts.clock.setTimeOfDay(10, 0, 0);
  ts.dir.write("KVT.CNF", lines({"CCOM1:9600,N,8,1", "HTNC=K BEEP=S MYCALL=I1ZZZZ", profileLine("FBB     ", ">"), "fine"}));
  ts.dir.write("KVT.DAT", lines({"I1ABC           3000FBB     0023", "fine"}));
  ASSERT_TRUE(startUp(st)) << st.stopMessage;
  runPass(st);
  ASSERT_TRUE(st.call.state().screenValid);
  st.tnc.monitorOn = true;
  ts.tone.frequencies.clear();
  ts.tone.times.clear();

  // Traffic goes on: the rate update plays the alert, four notes of 40 ms.
  st.tune.length = 50;
  st.traffic.previousFrameRate = 8;
  st.traffic.frameTally = 3;
  const double t0 = ts.clock.monotonic();
  testing::monitorOf(st).updateFrameRate();
  const int minute = st.nextCall.callMinute;
  double keyAt = -1, keyServedAt = -1, lineAt = -1, lineServedAt = -1;
  ts.waiter.onWait = [&] {
    const double now = ts.clock.monotonic();
    if (keyAt < 0 && now >= t0 + 0.05) {
      ts.keyboard.type("+");
      keyAt = now;
    }
    if (keyServedAt < 0 && st.nextCall.callMinute != minute) keyServedAt = now;
    if (lineAt < 0 && now >= t0 + 0.085) {
      ts.link.feed("IW2BSR>IR2UFV: <RR3>\r");
      lineAt = now;
    }
    if (lineServedAt < 0 && st.traffic.frameTally > 0) lineServedAt = now;
  };
  for (int i = 0; i < 100 && ts.clock.monotonic() < t0 + 0.5; ++i) runPass(st);

  // Each note on at its start and off 30 ms later; the line's click waits
  // for the alert's last note to end.
  const std::vector<double> expected = {0, 0.030, 0.040, 0.070, 0.080, 0.110, 0.120, 0.150, 0.160, 0.190};
  ASSERT_EQ(ts.tone.times.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(ts.tone.times[i] - t0, expected[i], 1e-6) << i;
    EXPECT_EQ(ts.tone.frequencies[i] == 0, i % 2 == 1) << i;
  }
  // The key and the line were served in the pass after they came, while
  // the alert was still sounding.
  ASSERT_GE(keyAt, 0);
  EXPECT_EQ(st.nextCall.callMinute, minute + 1);
  EXPECT_LE(keyServedAt - keyAt, 0.031);
  EXPECT_LT(keyServedAt, t0 + 0.150);
  ASSERT_GE(lineAt, 0);
  EXPECT_LE(lineServedAt - lineAt, 0.031);
  EXPECT_LT(lineServedAt, t0 + 0.150);
  EXPECT_EQ(st.traffic.rows[1].source, "IW2BSR");
}

}  // namespace
}  // namespace kvt
