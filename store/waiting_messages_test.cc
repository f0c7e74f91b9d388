#include "store/waiting_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "core/test_files.h"
#include "store/test_kit.h"
#include "store/read_queue.h"
#include "store/registration.h"
#include "store/test_profile.h"
#include "store/test_registration.h"

namespace kvt {
namespace {

const std::string kLine = "12345 B   1234 TUTTI   @ITA   IW2BSR  Riunione di sezione a Milano sabato";

class WaitingMessages : public ::testing::Test {
 protected:
  WaitingMessages() {
    t.clock.setWall(WallTime{2026, 3, 5, 14, 7, 30});
    t.dir.put("KVT.MES", "\r\n");
    profile = listTestProfile();
    t.profile = &profile;
    t.promptText = profile.promptText;
    beginReading(t, "IW2BSR  ");
  }
  void registerLine(const std::string& line) { registerHeader(t, line, line.substr(0, 5)); }

  StoreKit t;
  SoftwareProfile profile;
};

TEST_F(WaitingMessages, PastTheSlotsMessagesWaitForTheNextCall) {
  t.reg.listIndex = Registration::kSlots;
  registerLine(kLine);
  registerLine("  123 P  98765 I1ABC   @IK2XY IW2BSR  Saluti");
  registerLine("A 456 B   5678 TUTTI   @EU    IK2XYZ  Contest");
  EXPECT_EQ(t.reg.listIndex, Registration::kSlots + 1);
  // Only the message that found a slot has a header; the others wait, with
  // their list lines, without a number.
  EXPECT_EQ(t.dir.contents("KVT.MES").size(), 2u * 128);
  EXPECT_EQ(t.dir.contents("RFIW2BSR"), lines({"2:12345:" + kLine, "0:  123:  123 P  98765 I1ABC   @IK2XY IW2BSR  Saluti",
                                           "0:A 456:A 456 B   5678 TUTTI   @EU    IK2XYZ  Contest"}));
  EXPECT_EQ(t.reg.waiting.size(), 3u);
  EXPECT_FALSE(t.dir.exists("KVT.ERR"));
}

TEST_F(WaitingMessages, AMessageStillWaitingIsNotRegisteredTwice) {
  registerLine(kLine);
  registerLine(kLine);
  EXPECT_EQ(t.reg.listIndex, 2);
  EXPECT_EQ(t.dir.contents("KVT.MES").size(), 2u * 128);
  EXPECT_EQ(t.reg.waiting.size(), 1u);
}

// Taking up a BBS's list: its file read with a message found twice kept
// once (and the file rewritten at the next save); another BBS's unsaved list
// saved to its own file before it is left.
TEST(LoadingWaiting, OneListPerBbsEachMessageOnce) {
  StoreKit t;
  Registration& reg = t.reg;
  const ListedMessage a{0, "  101", "  101 B lista"};
  const ListedMessage b{0, "  102", "  102 B lista"};
  ASSERT_EQ(saveReadQueue(t.files, "IW2BSR", {a, b, a}), 0);
  ASSERT_TRUE(loadWaiting(t.reg, t.files, t.journal, "IW2BSR", {}));
  ASSERT_EQ(reg.waiting.size(), 2u);
  EXPECT_EQ(reg.waiting[0].bbsNumber, "  101");
  EXPECT_EQ(reg.waiting[1].bbsNumber, "  102");
  EXPECT_TRUE(reg.waitingUnsaved);
  EXPECT_TRUE(isWaiting(reg, "  102"));

  stopWaiting(reg, 0, "  101");
  EXPECT_FALSE(isWaiting(reg, "  101"));
  ASSERT_TRUE(loadWaiting(t.reg, t.files, t.journal, "IK2XYZ", {}));
  EXPECT_TRUE(reg.waiting.empty());
  EXPECT_EQ(reg.bbsCall, "IK2XYZ");
  EXPECT_EQ(t.dir.contents(readQueueName("IW2BSR")), lines({encodeListedMessage(b)}));
  EXPECT_FALSE(t.dir.exists("KVT.ERR"));
}

}  // namespace
}  // namespace kvt
