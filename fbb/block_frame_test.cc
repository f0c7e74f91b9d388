/*
 * Checks the framing against captured streams and literal bytes, then reads the frames back
 * through BlockReader. The cases are a whole message, one resumed from an offset, and a message
 * fed byte by byte, followed by a table of short, damaged or oversized frames with the fault
 * expected of each.
 */
#include "fbb/block_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "fbb/test_captures.h"

namespace kvt {
namespace {

TEST(BlockFrame, FramesAsFbbDoes) {
  // compressed-session: "Short compressed", one block of 164 bytes, EOT 62.
  const std::string stream = test::capture("msg-short.b1");
  const std::string f = frameMessage("Short compressed", stream);
  // The length 0x18 is 24: 16 title bytes, a NUL, 6 offset characters and a NUL. With SOH, the
  // length byte, STX and the block length 0xA4 (164) that makes 28 bytes before the data.
  EXPECT_EQ(f.substr(0, 28), std::string("\x01\x18Short compressed\0     0\0\x02\xa4", 28));
  EXPECT_EQ(f.substr(28, 164), stream);
  EXPECT_EQ(f.substr(192), "\x04\x62");
  // msg-5k: 7 blocks of 250 and one of 13.
  const std::string big = frameMessage("Long compressed 5k", test::capture("msg-5k.b1"));
  BlockReader r(10000);
  // The line after the message must stay unread, so the count stops at the end of the frame.
  EXPECT_EQ(r.feed(big + "FF\r"), big.size());
  ASSERT_EQ(r.state(), BlockReader::State::kDone);
  EXPECT_EQ(r.title(), "Long compressed 5k");
  EXPECT_EQ(r.offset(), 0u);
  EXPECT_EQ(r.data(), test::capture("msg-5k.b1"));
  // Skips SOH and length (2), the header (18 + 8 = 26), seven blocks of 252 with their STX and
  // length, and the last STX.
  EXPECT_EQ(big[2 + 26 + 7 * 252 + 1], 13);
}

TEST(BlockFrame, ResumeSendsTheHeaderThenTheRest) {
  const std::string stream = test::capture("msg-5k.b1");
  const std::string f = frameMessage("Long for resume", stream, 750);
  BlockReader r(10000);
  r.feed(f);
  ASSERT_EQ(r.state(), BlockReader::State::kDone);
  EXPECT_EQ(r.offset(), 750u);
  EXPECT_EQ(r.data(), stream.substr(0, 6) + stream.substr(750));
  EXPECT_EQ(f.substr(1, 25), std::string("\x17Long for resume\0   750\0\x02\x06", 25));
}

TEST(BlockFrame, ReadsAcrossAnyCutAndRefusesFaults) {
  const std::string f = frameMessage("T", std::string(600, 'z'));
  BlockReader r(10000);
  for (char c : f) r.feed(std::string_view(&c, 1));
  EXPECT_EQ(r.state(), BlockReader::State::kDone);
  EXPECT_EQ(r.data(), std::string(600, 'z'));

  struct Case {
    std::string bytes;
    BlockReader::Fault fault;
  };
  std::string badSum = f;
  badSum.back() = static_cast<char>(badSum.back() + 1);
  std::string badKind = f;
  // The header after SOH and its length is 9 bytes: T, NUL, six offset characters, NUL.
  badKind[2 + 9] = 'X';  // where the first STX goes
  const Case cases[] = {
      {"FF\r", BlockReader::Fault::kNotSoh},
      {std::string("\x01\x03T\0\0", 5), BlockReader::Fault::kNone},  // header fine, then nothing
      {std::string("\x01\x02TT", 4), BlockReader::Fault::kBadHeader},  // no NUL
      {std::string("\x01\x04T\0x\0", 6), BlockReader::Fault::kBadHeader},
      {badSum, BlockReader::Fault::kChecksum},
      {badKind, BlockReader::Fault::kNotStxEot},
      {f, BlockReader::Fault::kTooLong},  // with a limit of 500 below
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The last row is an undamaged frame; only the limit makes it fail. Two blocks of 250 just fit
    // in 500, and the third, of 100, is refused.
    BlockReader b(i + 1 == std::size(cases) ? 500 : 10000);
    b.feed(cases[i].bytes);
    EXPECT_EQ(b.fault(), cases[i].fault) << i;
    EXPECT_LE(b.data().size(), 10000u);
  }
}

}  // namespace
}  // namespace kvt
