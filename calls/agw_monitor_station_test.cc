// A software TNC's monitored frames reach the traffic table as a hardware
// TNC's monitor lines would.
#include <gtest/gtest.h>

#include "app/test_station.h"
#include "core/wire.h"
#include "calls/call.h"
#include "screen/main_screen.h"
#include "screen/test_rows.h"
#include "screen/traffic_monitor.h"
#include "tnc/agw_tnc.h"
#include "app/test_call_station.h"

namespace kvt {
namespace {

// The NUL is added through a one-character string, as appending "\0" as a literal would add
// nothing.
AgwFrame monitored(char kind, const std::string& text) {
  AgwFrame f;
  f.kind = kind;
  f.data = text + std::string(1, '\0');
  return f;
}

// Passes five monitored frames through AgwTnc, feeds the text it gives to the station's link and
// reads the result from the traffic table and the screen.
TEST(AgwMonitorStation, DirewolfMonitorFramesFillTheTrafficTable) {
  TestStation ts;
  Station& station = ts.station;
  station.config.tncKind = 'K';
  testing::useScreenEntry(station);
  station.tnc.monitorOn = true;
  ts.clock.setTimeOfDay(10, 5, 0);
  testing::drawMainScreenOf(station);
  station.wire.receiveOn();

  AgwTnc tnc("IW2ABC", 1);
  tnc.start();
  const AgwFrame frames[] = {
      monitored('I', " 1:Fm IW2BBS To IW2ABC <I S0 R1 pid=0xF0 Len=19 P=0 >[10:04:58]\rBuongiorno a tutti\r"),
      monitored('S', " 1:Fm IW2ABC To IW2BBS <RR R1 F=0 >[10:04:59]\r"),
      monitored('U', " 1:Fm IW2GHI-2 To APRS Via WIDE1-1*,WIDE2-1 <UI pid=F0 Len=4 PF=0 >[10:04:59]\rTest\r"),
      monitored('S', " 1:Fm IW2BBS To IW2ABC <UA F=1 >[10:05:00]\r"),
      monitored('T', " 1:Fm IW2ABC To IW2BBS <DISC P=1 >[10:05:00]\r"),
  };
  // The text is taken once, after all five frames, so the station gets their lines in a single
  // feed.
  for (const AgwFrame& f : frames) tnc.serverFrame(f);
  ts.link.feed(tnc.takeText());
  testing::onSerialData(station);

  const TrafficTable& t = station.traffic;
  EXPECT_EQ(t.frameTally, 5);
  // Rows fill from 1, one for each source and destination: five frames make three rows, and the
  // two directions of a link count apart.
  ASSERT_EQ(t.nextFreeRow, 4);
  EXPECT_EQ(t.rows[1].source, "IW2BBS");
  EXPECT_EQ(t.rows[1].destination, "IW2ABC");
  EXPECT_EQ(t.rows[1].frameCount, 2);
  EXPECT_EQ(t.rows[1].frameType, "UA");
  EXPECT_EQ(t.rows[2].source, "IW2ABC");
  EXPECT_EQ(t.rows[2].frameCount, 2);
  EXPECT_EQ(t.rows[2].frameType, "D");
  EXPECT_EQ(t.rows[3].source, "IW2GHI-2");
  // The digipeater path follows the destination, and the field holds the first nine characters of
  // the two.
  EXPECT_EQ(t.rows[3].destination, "APRS,WIDE");
  EXPECT_EQ(t.rows[3].frameType, "UI");
  // The UI frame's information shows in its row.
  EXPECT_NE(ts.screen.rowText(8).find("Test"), std::string::npos) << ts.screen.rowText(8);
}

}  // namespace
}  // namespace kvt
