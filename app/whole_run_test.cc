// A whole run through the main loop with keys and a call, on fakes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/startup.h"
#include "calls/transfer_test_support.h"
#include "app/faulty_station.h"

namespace kvt {
namespace {

using transfer_test::FaultyStation;
using transfer_test::ScriptedBbs;

// The whole road: the operator queues a download with "I" and writes a
// message with "M" in the main loop; at the call minute the station connects
// and, at the BBS prompts, sends the message, fetches the file, lists and
// says goodbye, deleting both queue files.
TEST(WholeRun, KeysThenTheCall) {
  FaultyStation f;
  f.dir.write("KVT.CNF", "CCOM1:9600,N,8,1\r\nHTNC=K BEEP=N MYCALL=IK2ABC\r\nSFBB     01071420000035BBS>04\r\nfine\r\n");
  f.dir.write("KVT.DAT", "IW2BSR          0500FBB     0023\r\nfine\r\n");
  f.clock.setTimeOfDay(10, 4, 50);
  ScriptedBbs bbs(f.link, f.waiter);
  bbs.startAtTnc();
  bbs.files["REMOTE.TXT"] = {"remote text"};
  Station& st = f.station;
  ASSERT_TRUE(startUp(st)) << st.stopMessage;
  f.keyboard.type("id\rREMOTE.TXT\r\r");
  f.keyboard.type("miw2bsr\rhi\r\r\rhello\r.\r");
  for (int i = 0; i < 100 && timeOfDayText(f.clock.now()) != "10:05:02"; ++i) runPass(st);

  EXPECT_FALSE(f.dir.exists("DFIW2BSR"));
  EXPECT_FALSE(f.dir.exists("MFIW2BSR"));
  EXPECT_EQ(f.dir.read("REMOTE.TXT"), "remote text\r\n");
  ASSERT_EQ(bbs.messages.size(), 1u);
  EXPECT_EQ(bbs.messages[0].command, "SB IW2BSR");
  EXPECT_EQ(bbs.messages[0].subject, "HI");
  EXPECT_EQ(bbs.messages[0].text, std::vector<std::string>{"hello"});
  EXPECT_EQ(bbs.commands, (std::vector<std::string>{"SB IW2BSR", "D REMOTE.TXT", "L", "B"}));
  const std::string log = f.dir.read("KVT.LOG");
  EXPECT_NE(log.find("KILL MFIW2BSR"), std::string::npos);
  EXPECT_NE(log.find("KILL DFIW2BSR"), std::string::npos);
  EXPECT_EQ(f.control().transferCount, 0);
  EXPECT_EQ(f.control().scheduleIndex, 1);
}

}  // namespace
}  // namespace kvt
