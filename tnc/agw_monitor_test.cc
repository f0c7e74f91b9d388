/*
 * Runs one table of heard-frame descriptions through tncMonitorText() and compares the header and
 * information lines, including texts that must give nothing.
 */
#include "tnc/agw_monitor.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

TEST(AgwMonitor, DirewolfTextsBecomeTncHeaderLines) {
  struct Case {
    std::string agw;
    std::string tnc;
  };
  // A NUL inside a literal would end the string built from it, so the terminator is appended as a
  // string of its own.
  const std::string z(1, '\0');
  const Case cases[] = {
      {" 1:Fm IW2BBS To IW2ABC <I S0 R1 pid=0xF0 Len=19 P=0 >[19:11:02]\rBuongiorno a tutti\r\r" + z,
       "IW2BBS>IW2ABC: <I01>\rBuongiorno a tutti\r"},
      {" 1:Fm IW2GHI-2 To APRS Via WIDE1-1*,WIDE2-1 <UI pid=F0 Len=18 PF=0 >[19:11:02]\r=4527.50N/00911.20E#\r" + z,
       "IW2GHI-2>APRS,WIDE1-1*,WIDE2-1: <UI>\r=4527.50N/00911.20E#\r"},
      {" 1:Fm IW2ABC To IW2BBS <RR R1 F=0 >[19:11:03]\r" + z, "IW2ABC>IW2BBS: <RR1>\r"},
      {" 1:Fm IW2ABC To IW2BBS <RNR R5 P=1 >[19:11:03]\r" + z, "IW2ABC>IW2BBS: <RNR5>\r"},
      {" 1:Fm IW2ABC To IW2BBS <REJ R2 F=0 >[19:11:03]\r" + z, "IW2ABC>IW2BBS: <REJ2>\r"},
      {" 1:Fm IW2ABC To IW2BBS <SREJ R3 F=0 >[19:11:03]\r" + z, "IW2ABC>IW2BBS: <REJ3>\r"},
      {" 1:Fm IW2BBS To IW2ABC <UA F=1 >[19:11:03]\r" + z, "IW2BBS>IW2ABC: <UA>\r"},
      {" 1:Fm IW2BBS To IW2ABC <DM F=1 >[19:11:03]\r" + z, "IW2BBS>IW2ABC: <DM>\r"},
      {" 1:Fm IW2ABC To IW2BBS <SABME P=1 >[19:11:03]\r" + z, "IW2ABC>IW2BBS: <C>\r"},
      {" 1:Fm IW2ABC To IW2BBS <SABM P=1 >[19:11:03]\r" + z, "IW2ABC>IW2BBS: <C>\r"},
      {" 1:Fm IW2ABC To IW2BBS <DISC P=1 >[19:11:03]\r" + z, "IW2ABC>IW2BBS: <D>\r"},
      {" 1:Fm IW2ABC To IW2BBS <FRMR F=0 >[19:11:03]\r" + z, "IW2ABC>IW2BBS: <FRMR>\r"},
      // Information stops at the first NUL; control bytes pass for the screen to draw.
      {" 2:Fm IK2XYZ-1 To ID <UI pid=F0 Len=9 PF=0 >[19:11:04]\rID\x1b[2J" + z + "lost\r" + z,
       "IK2XYZ-1>ID: <UI>\rID\x1b[2J\r"},
      {" 1:Fm IW2ABC To CQ <UI pid=F0 Len=11 PF=0 >\rline one\rline two\r" + z, "IW2ABC>CQ: <UI>\rline one\rline two\r"},
      // Not frame descriptions: nothing.
      {"", ""},
      {"garbage\r" + z, ""},
      {" 1:Fm IW2ABC To IW2BBS\r" + z, ""},
      {" 1:Fm IW2ABC <UI>\r" + z, ""},
  };
  // A mismatch does not stop the loop; the input is printed to tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(tncMonitorText(c.agw), c.tnc) << c.agw;
}

}  // namespace
}  // namespace kvt
