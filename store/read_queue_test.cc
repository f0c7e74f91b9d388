#include "store/read_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_files.h"

namespace kvt {
namespace {

// Every listed message comes back from the file as it went in, whatever
// bytes its BBS number and list line hold.
TEST(ReadQueue, LinesComeBackAsTheyWentIn) {
  const std::vector<ListedMessage> cases = {
      {12, "123456", "123456 PNL     43 IW2ABC        IW2XYZ 1223/1840 Test"},
      {0, "  987", "  987 B   1234 TUTTI   @ITA   IW2BSR  a: b: c"},
      {7, ": 456", ": 456 B 1 TUTTI IW2XYZ colon in the forgiven column"},
      {8, "%3A12", "%3A12 B a number that looks escaped"},
      {9, "1%", "1% B"},
  };
  for (const ListedMessage& m : cases) {
    const std::string line = encodeListedMessage(m);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << m.bbsNumber;
    ListedMessage back;
    ASSERT_TRUE(decodeListedMessage(line, back)) << line;
    EXPECT_EQ(back.local, m.local) << line;
    EXPECT_EQ(back.bbsNumber, m.bbsNumber) << line;
    EXPECT_EQ(back.listLine, m.listLine) << line;
  }
  MemoryFiles files;
  ASSERT_EQ(saveReadQueue(files, "IW2BSR  ", cases), 0);
  std::vector<ListedMessage> loaded;
  ASSERT_EQ(loadReadQueue(files, "IW2BSR  ", loaded), 0);
  ASSERT_EQ(loaded.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(loaded[i].bbsNumber, cases[i].bbsNumber);
}

// The bytes of a line as the file holds them: CR, LF and Ctrl-Z blanked
// (in the number before its escapes), a negative number written as 0.
TEST(ReadQueue, EncodedLineBytes) {
  const struct {
    ListedMessage m;
    std::string line;
  } cases[] = {
      {{12, "123", "a\rb\nc\x1a"}, "12:123:a b c "},
      {{-3, "1:%\r", "x:y"}, "0:1%3A%25 :x:y"},
      {{0, "", ""}, "0::"},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeListedMessage(c.m), c.line) << c.line;
}

// A file written before the escapes holds no "%": it reads as it did.
// An append cut short by a crash leaves a last line with no CR LF: it is
// not read, so a message is never registered from half its list line.
TEST(ReadQueue, ATornLastLineIsNotRead) {
  MemoryFiles dir;
  dir.put("RFIW2BSR", "0:123456:123456 B 1 TUTTI IW2XYZ uno\r\n0:123457:123457 B 1 TU");
  std::vector<ListedMessage> out;
  ASSERT_EQ(loadReadQueue(dir, "IW2BSR  ", out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bbsNumber, "123456");
}

TEST(ReadQueue, OlderLinesReadAsBefore) {
  ListedMessage m;
  ASSERT_TRUE(decodeListedMessage("5: 1024: 1024 B   1234 TUTTI", m));
  EXPECT_EQ(m.local, 5);
  EXPECT_EQ(m.bbsNumber, " 1024");
  EXPECT_EQ(m.listLine, " 1024 B   1234 TUTTI");
  EXPECT_FALSE(decodeListedMessage("no number here", m));
}

}  // namespace
}  // namespace kvt
