#include "app/end_program.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/test_station.h"
#include "screen/main_screen.h"
#include "screen/test_rows.h"
#include "screen/traffic_monitor.h"

namespace kvt {
namespace {

// The traffic monitor's table as Escape leaves it in KVT.CAN.
class MonitorTest : public ::testing::Test {
 protected:
  MonitorTest() {
    station.config.tncKind = 'K';
    testing::useScreenEntry(station);
    station.tnc.monitorOn = true;
    ts.clock.setTimeOfDay(10, 5, 0);
    testing::drawMainScreenOf(station);
  }

  // One completed line from the TNC.
  void hear(std::string_view line) {
    std::string received(line);
    EXPECT_TRUE(testing::monitorOf(station).processMonitorLine(received));
  }

  TestStation ts;
  Station& station = ts.station;
};

TEST_F(MonitorTest, DumpRowOfTheTrafficTable) {
  station.config.beep = 'N';  // the clicks would take (fake) time
  for (int i = 0; i < 12; ++i) hear("IW0ABC>IK0XY: <UI>");
  hear("IK0ZZZ-12>IW0ABC-1234: <RR1>");
  trafficDump(station);
  EXPECT_EQ(ts.dir.read("KVT.CAN"),
            "IW0ABC    IK0XY       12 UI   10:05:00\r\n"
            "IK0ZZZ-12 IW0ABC-12    1 RR   10:05:00\r\n");
}

// KVT.CAN keeps the whole count, however many columns it takes.
TEST_F(MonitorTest, DumpKeepsWholeCounts) {
  station.config.beep = 'N';
  const char* sources[] = {"IW0AAA", "IW0BBB", "IW0CCC", "IW0DDD"};
  const int counts[] = {999, 1000, 6723, 12000};
  for (const char* s : sources) hear(std::string(s) + ">CQ: <UI>");
  for (int i = 0; i < 4; ++i) station.traffic.rows[static_cast<size_t>(i) + 1].frameCount = counts[i];
  trafficDump(station);
  EXPECT_EQ(ts.dir.read("KVT.CAN"),
            "IW0AAA    CQ         999 UI   10:05:00\r\n"
            "IW0BBB    CQ        1000 UI   10:05:00\r\n"
            "IW0CCC    CQ        6723 UI   10:05:00\r\n"
            "IW0DDD    CQ        12000 UI   10:05:00\r\n");
}

}  // namespace
}  // namespace kvt
