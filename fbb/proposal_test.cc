/*
 * Compares the proposal functions with literal lines, BIDs, checksums and answer strings. Parsers
 * are given both well-formed and malformed input, and some results are formatted back to show that
 * the two directions agree. The tests share no state, so each can run alone.
 */
#include "fbb/proposal.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

TEST(Proposal, LinesAsFbbSendsThem) {
  const auto p = parseProposal("FB B IW2XYZ ITA ALL 104_IW2BBS 42");
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->compressed);
  EXPECT_EQ(p->type, 'B');
  EXPECT_EQ(p->from, "IW2XYZ");
  EXPECT_EQ(p->route, "ITA");
  EXPECT_EQ(p->to, "ALL");
  EXPECT_EQ(p->bid, "104_IW2BBS");
  EXPECT_EQ(p->size, 42u);
  EXPECT_EQ(formatProposal(*p), "FB B IW2XYZ ITA ALL 104_IW2BBS 42");
  const auto a = parseProposal("FA P IW2XYZ IW2PMS IW2ABC 107_IW2BBS 5044");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->compressed);
  // Each entry breaks one rule: a field missing, a field too many, a BID of 14 characters, a size
  // with a letter in it, an unknown command, a type of two letters, and an empty line.
  for (const char* bad : {"FA P IW2XYZ IW2PMS IW2ABC 107_IW2BBS", "FA P IW2XYZ IW2PMS IW2ABC 107_IW2BBS 5044 X",
                          "FA P IW2XYZ IW2PMS IW2ABC 1234567_IW2BBS 50", "FA P A B C D 5x", "FC P A B C D 5",
                          "FA PP A B C D 5", ""}) {
    EXPECT_FALSE(parseProposal(bad)) << bad;
  }
}

TEST(Proposal, OwnBids) {
  EXPECT_EQ(originBid(0, "IW2PMS"), "0_IW2PMS");
  EXPECT_EQ(originBid(35, "iw2abc-5"), "Z_IW2ABC");
  EXPECT_EQ(originBid(36, "IW2ABC"), "10_IW2ABC");
  // 1587600 is 34 * 36^3 + 1 * 36^2, hence Y, 1, 0, 0; the zeros inside the number must not be
  // lost.
  EXPECT_EQ(originBid(1587600, "IW2PMS"), "Y100_IW2PMS");
  // The largest serial and the longest call still make 12 characters.
  EXPECT_EQ(originBid(60466175, "IW2ABC-15"), "ZZZZZ_IW2ABC");
  // Four digits, "_" and seven letters make exactly 12 characters, so nothing is cut here.
  EXPECT_EQ(originBid(99999, "IW2ABCD"), "255R_IW2ABCD");
  EXPECT_EQ(originBid(60466175, "IW2ABCD"), "ZZZZZ_IW2ABC");  // 12 at most
  // A BID cut to the limit must still be accepted by the parser.
  EXPECT_TRUE(parseProposal("FB P A B C " + originBid(60466175, "IW2ABCD") + " 1"));
}

TEST(Proposal, ChecksumOfCapturedBlocks) {
  EXPECT_EQ(proposalChecksum({"FA P IW2XYZ IW2PMS IW2ABC 106_IW2BBS 73", "FA P IW2XYZ IW2PMS IW2ABC 107_IW2BBS 5044"}), 0xD4);
  EXPECT_EQ(proposalChecksum({"FA P IW2PMS IW2BBS IW2XYZ 1002_IW2PMS 164"}), 0x95);
  EXPECT_EQ(proposalChecksum({"FB P IW2XYZ IW2PMS IW2ABC 101_IW2BBS 43", "FB P IW2XYZ IW2PMS IW2ABC 102_IW2BBS 43",
                              "FB P IW2XYZ IW2PMS IW2ABC 103_IW2BBS 43", "FB B IW2XYZ ITA ALL 104_IW2BBS 42"}),
            0x38);
  EXPECT_EQ(formatChecksumLine(0x0A), "F> 0A");
  EXPECT_EQ(parseChecksumLine("F> D4"), 0xD4);
  EXPECT_EQ(parseChecksumLine("F> d4"), 0xD4);
  // A missing value and a malformed one stay distinct: nothing here, -1 for the two lines below.
  EXPECT_EQ(parseChecksumLine("F>"), std::nullopt);
  EXPECT_EQ(parseChecksumLine("F> XY"), -1);
  EXPECT_EQ(parseChecksumLine("F> 123"), -1);
}

TEST(Proposal, AnswersInBothLetterSets) {
  using A = Answer;
  // The list covers both signs and letters, a trailing space, and "A1000+", where the offset must
  // stop at the "+" and leave it as the next answer.
  struct Case {
    const char* line;
    std::vector<FsAnswer> want;
  };
  const Case cases[] = {
      {"FS ++++", {{A::kAccept}, {A::kAccept}, {A::kAccept}, {A::kAccept}}},
      {"FS YNL", {{A::kAccept}, {A::kHave}, {A::kLater}}},
      {"FS +-=", {{A::kAccept}, {A::kHave}, {A::kLater}}},
      {"FS !750", {{A::kResume, 750}}},
      {"FS A1000+", {{A::kResume, 1000}, {A::kAccept}}},
      {"FS RHE", {{A::kReject}, {A::kHold}, {A::kError}}},
      {"FS Y ", {{A::kAccept}}},
  };
  for (const Case& c : cases) {
    const auto got = parseAnswers(c.line);
    ASSERT_TRUE(got) << c.line;
    EXPECT_EQ(*got, c.want) << c.line;
  }
  // Covers lines without answers, an unknown letter, resumes without an offset, six answers,
  // another command, and an offset of more than nine digits.
  for (const char* bad : {"FS", "FS ", "FS +X", "FS !", "FS A", "FS ++++++", "FF", "FS !99999999999"}) {
    EXPECT_FALSE(parseAnswers(bad)) << bad;
  }
  const std::vector<FsAnswer> mix = {{A::kAccept}, {A::kHave}, {A::kLater}, {A::kResume, 750}};
  EXPECT_EQ(formatAnswers(mix, true), "FS YNLA750");
  EXPECT_EQ(formatAnswers(mix, false), "FS +-=!750");
  EXPECT_EQ(parseAnswers(formatAnswers(mix, true)), mix);
}

}  // namespace
}  // namespace kvt
