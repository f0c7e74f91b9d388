/*
 * Checks the copy key, the station comparison and the gathering of keys from an index held in
 * memory. The first two work on plain strings, while the last writes a control record and four
 * headers and looks at which keys come back. Expected keys are built with copyKey too, so that
 * test does not depend on the key's layout.
 */
#include "store/copies.h"

#include <gtest/gtest.h>

#include "platform/memory_files.h"

namespace kvt {
namespace {

// Number and status keep their defaults because copyKey reads neither; the index test sets both
// before writing.
MessageHeader header(const char* from, const char* to, const char* at, const char* title, const char* size) {
  MessageHeader h;
  h.from = from;
  h.to = to;
  h.atBbs = at;
  h.title = title;
  h.size = size;
  return h;
}

TEST(Copies, TheKeyIgnoresBlanksCaseAndTheRoutesAt) {
  EXPECT_EQ(copyKey(header("IK2XYZ  ", "ALL     ", "@ITA    ", "Notizie", "    88")),
            copyKey(header("ik2xyz", "ALL", "ITA", "Notizie  ", "88")));
  EXPECT_NE(copyKey(header("IK2XYZ", "ALL", "ITA", "Notizie", "88")), copyKey(header("IK2XYZ", "ALL", "ITA", "Notizie", "89")));
  EXPECT_NE(copyKey(header("IK2XYZ", "ALL", "ITA", "Notizie", "88")), copyKey(header("IK2XYZ", "SAT", "ITA", "Notizie", "88")));
  EXPECT_NE(copyKey(header("IK2XYZ", "ALL", "ITA", "Notizie", "88")), copyKey(header("IK2XYZ", "ALL", "WW", "Notizie", "88")));
}

TEST(Copies, SameStationAsideFromSsidAndCase) {
  EXPECT_TRUE(sameStation("IW2ABC ", "IW2ABC"));
  EXPECT_TRUE(sameStation("iw2abc", "IW2ABC-1"));
  EXPECT_TRUE(sameStation("I2KF-1", "I2KF"));
  EXPECT_FALSE(sameStation("IW2ABD", "IW2ABC"));
  EXPECT_FALSE(sameStation("", ""));
  EXPECT_FALSE(sameStation("IW2ABC", ""));
}

TEST(Copies, OnlyLiveHeadersUpToTheLastNumberAreHeld) {
  MemoryFiles files;
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(files.openRecords(kIndexName, index), 0);
  ControlRecord c;
  blankTextFields(c);
  // One less than the highest header written below, so header 5 is readable and correctly
  // numbered, yet must be left out.
  c.number = 4;
  ASSERT_EQ(writeControl(*index, c), 0);
  for (int n = 2; n <= 5; ++n) {
    MessageHeader h = header("IK2XYZ", "ALL", "@ITA", ("T" + std::to_string(n)).c_str(), "10");
    h.number = static_cast<float>(n);
    h.status = n == 3 ? "D" : " ";
    ASSERT_EQ(writeHeader(*index, n, h), 0);
  }
  // The old entry must vanish: if it stayed, the size would be 3 instead of 2.
  std::unordered_set<std::string> keys{"stale"};
  collectCopyKeys(*index, keys);
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_TRUE(keys.count(copyKey(header("IK2XYZ", "ALL", "ITA", "T2", "10"))));
  EXPECT_TRUE(keys.count(copyKey(header("IK2XYZ", "ALL", "ITA", "T4", "10"))));
  EXPECT_FALSE(keys.count(copyKey(header("IK2XYZ", "ALL", "ITA", "T3", "10")))) << "deleted";
  EXPECT_FALSE(keys.count(copyKey(header("IK2XYZ", "ALL", "ITA", "T5", "10")))) << "past the last number";
}

}  // namespace
}  // namespace kvt
