/*
 * Checks the number forms, the blank padding and the fixed-size line against exact texts; one
 * table drives both the string and the buffer number functions, so the two must agree.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <climits>

namespace kvt {
namespace {

TEST(NumberText, PrintFormsOfANumber) {
  struct Case {
    long long n;
    const char* text;
  };
  // LLONG_MIN is the row that breaks if the magnitude is ever computed as a signed -n.
  const Case kCases[] = {
      {0, " 0"},
      {7, " 7"},
      {-7, "-7"},
      {53, " 53"},
      {1000000, " 1000000"},
      {-40, "-40"},
      {LLONG_MAX, " 9223372036854775807"},
      {LLONG_MIN, "-9223372036854775808"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(numberText(c.n), c.text) << c.n;
    EXPECT_EQ(numberField(c.n), std::string(c.text) + " ") << c.n;
    EXPECT_EQ(numberChars(c.n, false).view(), c.text) << c.n;
    EXPECT_EQ(numberChars(c.n, true).view(), std::string(c.text) + " ") << c.n;
  }
}

TEST(Padded, BlanksUpToTheWidthALongerTextUnchanged) {
  EXPECT_EQ(padded("ab", 5), "ab   ");
  EXPECT_EQ(padded("abcdef", 3), "abcdef");
  EXPECT_EQ(padded("", 2), "  ");
}

TEST(FixedText, PiecesKeepTheirColumnsAndNothingRunsPastTheEnd) {
  FixedText<8> line;
  line.appendFit("IW2BSR-12", 4);  // cut to its width
  line.appendFit("A", 3);          // blank-filled to its width
  EXPECT_EQ(line.view(), "IW2BA  ");
  // 4 + 3 of the 8 columns are taken, so only the "x" fits.
  line.append("xyz");  // one character of room left
  EXPECT_EQ(line.view(), "IW2BA  x");
  line.appendRepeated('*', 5);
  EXPECT_EQ(line.view(), "IW2BA  x");
  // Clearing resets the length alone; the old bytes stay in the array but view() no longer reaches
  // them.
  line.clear();
  line.appendRepeated('*', 3);
  EXPECT_EQ(line.view(), "***");
}

}  // namespace
}  // namespace kvt
