#include "core/mail_options.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

TEST(MailOptions, EachKeyInEitherCaseAndItsBadValues) {
  struct Case {
    const char* key;
    const char* value;
    bool hasValue;
    bool known;
    bool bad;
  } cases[] = {
      {"NUMFROM", "4", true, true, false},  {"numfrom", "4", true, true, false}, {"NUMFROM", "0", true, true, true},
      {"NUMFROM", "10", true, true, true},  {"NUMFROM", "", false, true, true},  {"END", "--- End", true, true, false},
      {"End", "", true, true, true},        {"SKIP", "(This", true, true, false}, {"PAGEOFF", "OP", true, true, false},
      {"PAGEOFF", "", false, true, true},   {"PAGER", "x", true, false, false},   {"ENDS", "x", true, false, false},
  };
  for (const Case& c : cases) {
    MailOptions o;
    std::string problem;
    EXPECT_EQ(applyMailOption(o, c.key, c.value, c.hasValue, problem), c.known) << c.key << "=" << c.value;
    EXPECT_EQ(!problem.empty(), c.bad) << c.key << "=" << c.value;
  }
  MailOptions o;
  std::string problem;
  applyMailOption(o, "numfrom", "4", true, problem);
  applyMailOption(o, "end", "[End of Message #", true, problem);
  applyMailOption(o, "skip", "(This message", true, problem);
  applyMailOption(o, "pageoff", "OP", true, problem);
  EXPECT_EQ(o.numberFrom, 4);
  EXPECT_EQ(o.endText, "[End of Message #");
  EXPECT_EQ(o.skipText, "(This message");
  EXPECT_EQ(o.pageOffCommand, "OP");
  // A bad value leaves the option as it was.
  applyMailOption(o, "NUMFROM", "x", true, problem);
  EXPECT_EQ(o.numberFrom, 4);
}

TEST(MailOptions, StartsAfterBlanks) {
  EXPECT_TRUE(startsAfterBlanks("         --- End of message#: 101", "--- End of message#"));
  EXPECT_TRUE(startsAfterBlanks("[End of Message #5 from X]", "[End of Message #"));
  EXPECT_FALSE(startsAfterBlanks("text --- End of message#", "--- End of message#"));
  EXPECT_FALSE(startsAfterBlanks("anything", ""));
  EXPECT_FALSE(startsAfterBlanks("   ", "x"));
}

}  // namespace
}  // namespace kvt
