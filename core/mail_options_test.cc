/*
 * Follows the mail options from key lookup through apply to the value stored in a profile, then
 * tries the prefix match on sample lines.
 */
#include "core/mail_options.h"

#include <gtest/gtest.h>

#include "core/config_options.h"

namespace kvt {
namespace {

TEST(MailOptions, EachRowSetsItsValueAndRefusesABadOne) {
  struct Case {
    const char* key;
    const char* value;
    // False stands for a key without a value; true with an empty value is the "END=" form, and
    // both are refused here.
    bool hasValue;
    bool taken;
  } cases[] = {
      {"NUMFROM", "4", true, true}, {"numfrom", "4", true, true}, {"NUMFROM", "0", true, false},
      {"NUMFROM", "10", true, false}, {"NUMFROM", "", false, false}, {"END", "--- End", true, true},
      {"End", "", true, false},      {"SKIP", "(This", true, true},  {"PAGEOFF", "OP", true, true},
      {"PAGEOFF", "", false, false},
  };
  for (const Case& c : cases) {
    const ProfileOption* row = findProfileOption(c.key);
    // Ends the test on an unknown key, since row is dereferenced just below.
    ASSERT_NE(row, nullptr) << c.key;
    SoftwareProfile p;
    EXPECT_EQ(row->apply(p, c.value, c.hasValue), c.taken) << c.key << "=" << c.value;
  }
  // One profile takes all four rows in turn, which shows that none overwrites another's field.
  SoftwareProfile p;
  findProfileOption("numfrom")->apply(p, "4", true);
  findProfileOption("end")->apply(p, "[End of Message #", true);
  findProfileOption("skip")->apply(p, "(This message", true);
  findProfileOption("pageoff")->apply(p, "OP", true);
  EXPECT_EQ(p.mail.numberFrom, 4);
  EXPECT_EQ(p.mail.endText, "[End of Message #");
  EXPECT_EQ(p.mail.skipText, "(This message");
  EXPECT_EQ(p.mail.pageOffCommand, "OP");
  // A refused value leaves the option as it was.
  findProfileOption("NUMFROM")->apply(p, "x", true);
  EXPECT_EQ(p.mail.numberFrom, 4);
  EXPECT_EQ(findProfileOption("ENDS"), nullptr);
}

TEST(MailOptions, StartsAfterBlanks) {
  EXPECT_TRUE(startsAfterBlanks("         --- End of message#: 101", "--- End of message#"));
  EXPECT_TRUE(startsAfterBlanks("[End of Message #5 from X]", "[End of Message #"));
  EXPECT_FALSE(startsAfterBlanks("text --- End of message#", "--- End of message#"));
  EXPECT_FALSE(startsAfterBlanks("anything", ""));
  // A line of blanks has no first non-blank, so it fails before any comparison.
  EXPECT_FALSE(startsAfterBlanks("   ", "x"));
}

}  // namespace
}  // namespace kvt
