// A call that breaks in each of its phases and ends by the time-out, then the
// next call of the same run: every queued item delivered once, nothing
// killed before delivery, no message stored twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/startup.h"
#include "calls/fbb_test_support.h"
#include "core/stamps.h"
#include "app/faulty_station.h"
#include "store/message_index.h"

namespace kvt {
namespace {

using fbb_test::Fbb;
using transfer_test::FaultyStation;

// Hits may overlap, since the search resumes one byte after the last one. The callers compare the
// result with 1, so a text found twice fails just as a text not found does.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One way for the BBS side to break off. The name becomes the suffix of the test's name, so it has
// to be unique and hold only characters that are valid there.
struct Break {
  const char* name;
  const char* dieOn;
  bool insideText;
  bool inList;
};

class BrokenCall : public ::testing::TestWithParam<Break> {};

TEST_P(BrokenCall, TheNextCallDeliversWhatIsLeftOnce) {
  const Break& b = GetParam();
  FaultyStation f;
  // The last line, "fine", is there to be dropped: the loaders ignore the line whose read reaches
  // the end of the file. Without it the option line here, and the only entry of KVT.DAT below,
  // would be lost.
  f.dir.write("KVT.CNF", std::string("CCOM1:9600,N,8,1\r\nHTNC=K BEEP=N MYCALL=IK2ABC\r\n") + fbb_test::kProfileLine +
                             "\r\n" + fbb_test::kOptionLine + "\r\nfine\r\n");
  // A blank node makes this a direct call, 0500 is minute 05 second 00, and the hours run from 00
  // to 23.
  f.dir.write("KVT.DAT", "IW2BSR          0500FBB     0023\r\nfine\r\n");
  f.storeMessage(2, "P", "IW2XYZ", "Primo", "uno\r\n");
  f.storeMessage(3, "B", "ALL", "Secondo", "due\r\n");
  f.dir.write("MFIW2BSR", " 2 \r\n 3 \r\n");
  f.dir.write("LOCAL.TXT", "riga\r\n");
  f.dir.write("UFIW2BSR", "LOCAL.TXT\r\n");
  f.dir.write("DFIW2BSR", "NEWS.TXT\r\n");
  Fbb fbb(f.link);
  fbb.playTnc = true;
  fbb.reconnect();
  fbb.files["NEWS.TXT"] = {"notizie"};
  for (int n : {101, 102, 103}) fbb.add(n, "Msg " + std::to_string(n), {"testo " + std::to_string(n)});
  fbb.dieOn = b.dieOn;
  fbb.dieInsideText = b.insideText;
  fbb.dieInList = b.inList;

  f.clock.setTimeOfDay(10, 4, 50);
  Station& st = f.station;
  ASSERT_TRUE(startUp(st)) << st.stopMessage;
  // Starting at 10:04:50, the run passes 10:05:00, when the call that breaks is due, and 11:05:00,
  // when the next one is. The pass limit ends the loop if the clock does not get that far.
  for (int i = 0; i < 10000 && timeOfDayText(f.clock.now()) < "11:06:00"; ++i) runPass(st);

  ASSERT_EQ(fbb.calls, 1) << b.name;  // one call after the broken one
  EXPECT_NE(f.dir.read("KVT.LOG").find("Time out"), std::string::npos) << b.name;
  // Each queued message reached the BBS once.
  ASSERT_EQ(fbb.sent.size(), 2u) << b.name;
  EXPECT_EQ(fbb.sent[0].subject.substr(0, 5), "Primo") << b.name;
  EXPECT_EQ(fbb.sent[1].subject.substr(0, 7), "Secondo") << b.name;
  ASSERT_EQ(fbb.uploads.size(), 1u) << b.name;
  EXPECT_EQ(fbb.uploads[0].second, std::vector<std::string>{"riga"});
  EXPECT_EQ(f.dir.read("NEWS.TXT"), "notizie\r\n") << b.name;
  // The lists went when they were served, once each.
  const std::string log = f.dir.read("KVT.LOG");
  for (const char* kill : {"KILL MFIW2BSR", "KILL UFIW2BSR", "KILL DFIW2BSR"}) EXPECT_EQ(count(log, kill), 1u) << b.name << kill;
  for (const char* list : {"MFIW2BSR", "UFIW2BSR", "DFIW2BSR"}) EXPECT_FALSE(f.dir.exists(list)) << b.name << list;
  // Each BBS message stored once, whole, under one local number.
  std::string texts;
  // Numbers 2 and 3 are taken by the outgoing messages, so the received ones land in 4 to 6. The
  // texts are joined because the order of arrival does not matter here.
  for (int n = 4; n <= 6; ++n) texts += f.dir.read(messageFileName(n));
  for (int n : {101, 102, 103}) {
    EXPECT_EQ(count(texts, "testo " + std::to_string(n) + "\r\n"), 1u) << b.name << " " << n;
    EXPECT_EQ(count(texts, "Message #   : " + std::to_string(n) + "\r\n"), 1u) << b.name << " " << n;
  }
  // An empty header 7 shows that no fourth message was stored.
  EXPECT_EQ(f.header(7).number, 0.0f) << b.name;
  EXPECT_EQ(f.control().dirtyFlag, "0") << b.name;
  EXPECT_EQ(fbb.commands.back(), "B") << b.name;
}

// "R 102" breaks on the middle one of the three messages, leaving one before the break and one
// after it.
INSTANTIATE_TEST_SUITE_P(EachPhase, BrokenCall,
                         ::testing::Values(Break{"MessageSend", "SB ALL", false, false},
                                           Break{"Upload", "U ", false, false},
                                           Break{"Download", "D ", false, false},
                                           Break{"List", "L", false, true},
                                           Break{"Read", "R 102", true, false}),
                         [](const ::testing::TestParamInfo<Break>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kvt
