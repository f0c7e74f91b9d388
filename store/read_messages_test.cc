/*
 * Checks the "AF" file through its public calls: messages appended or lines put by hand are loaded
 * for a fixed day, and both the list returned and the file left behind are compared.
 */
#include "store/read_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_files.h"

namespace kvt {
namespace {

std::vector<std::string> numbersOf(const std::vector<ReadMessage>& read) {
  std::vector<std::string> out;
  for (const ReadMessage& m : read) out.push_back(m.bbsNumber);
  return out;
}

TEST(ReadMessages, LinesComeBackAsTheyWentIn) {
  MemoryFiles dir;
  // Covers leading blanks, the field separator, the escape sign and line ends inside a number.
  for (const char* number : {"12345", "  123", "1:2", "50%", "A\r\nB"}) {
    ASSERT_EQ(appendReadMessage(dir, "IW2BSR  ", ReadMessage{"05/03/26", number, ""}), 0);
  }
  ASSERT_EQ(appendReadMessage(dir, "IW2BSR  ", ReadMessage{"05/03/26", "777", "12345_IW2BSR"}), 0);
  EXPECT_EQ(dir.contents("AFIW2BSR").substr(0, 17), "05/03/26:12345:\r\n");
  std::vector<ReadMessage> read;
  ASSERT_EQ(loadReadMessages(dir, "IW2BSR  ", "05/03/26", read), 0);
  // CR and LF each come back as a blank, so "A\r\nB" is the one number that changes.
  EXPECT_EQ(numbersOf(read), (std::vector<std::string>{"12345", "  123", "1:2", "50%", "A  B", "777"}));
  EXPECT_EQ(read.back().bid, "12345_IW2BSR");
}

// Damaged lines are skipped, a torn last line is not read, the old ones are
// forgotten: the file is rewritten with what is left.
TEST(ReadMessages, DamagedOldAndTornLinesAreDropped) {
  MemoryFiles dir;
  // On 05/03/26, 01/01/26 is 63 days old and goes, 04/02/26 is 29 days old and stays, and 06/03/26
  // lies ahead and stays. The line ended by LF alone is rewritten with CR LF.
  dir.put("AFIW2BSR",
          "05/03/26:1:\r\ngarbage\r\n32/13/26:2:\r\n01/01/26:3:\r\n\r\n04/02/26:4:\r\n06/03/26:5:\n05/03/26:6");
  std::vector<ReadMessage> read;
  ASSERT_EQ(loadReadMessages(dir, "IW2BSR  ", "05/03/26", read), 0);
  EXPECT_EQ(numbersOf(read), (std::vector<std::string>{"1", "4", "5"}));
  EXPECT_EQ(dir.contents("AFIW2BSR"), "05/03/26:1:\r\n04/02/26:4:\r\n06/03/26:5:\r\n");
}

TEST(ReadMessages, OnlyTheLastOnesAreKept) {
  MemoryFiles dir;
  std::string file;
  // Numbers 0 to 2004 are five too many, so 0 to 4 are dropped from the front.
  for (size_t i = 0; i < kReadRememberMax + 5; ++i) file += "05/03/26:" + std::to_string(i) + ":\r\n";
  dir.put("AFIW2BSR", file);
  std::vector<ReadMessage> read;
  ASSERT_EQ(loadReadMessages(dir, "IW2BSR  ", "05/03/26", read), 0);
  ASSERT_EQ(read.size(), kReadRememberMax);
  EXPECT_EQ(read.front().bbsNumber, "5");
}

}  // namespace
}  // namespace kvt
