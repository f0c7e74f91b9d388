#include "tools/tncsim/sim_kiss.h"

#include <gtest/gtest.h>

namespace tncsim {
namespace {

using namespace std::string_literals;

TEST(SimKiss, EscapesBothWays) {
  const std::string data = "a\xC0" "b\xDB" "c\xDC\xDD"s;
  const std::string wire = encodeKiss(0, 0, data);
  EXPECT_EQ(wire, "\xC0\x00" "a\xDB\xDC" "b\xDB\xDD" "c\xDC\xDD\xC0"s);
  KissDecoder d;
  const auto frames = d.feed(wire);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, data);
  EXPECT_EQ(encodeKiss(3, 1, "\x20"s), "\xC0\x31\x20\xC0"s);
}

TEST(SimKiss, SplitsFramesAndSkipsWhatIsNoFrame) {
  KissDecoder d;
  // Garbage flushed by a FEND is a frame of its own (type 0x78, port 7);
  // FEND FEND is nothing; a bad escape is dropped and the frame goes on.
  auto frames = d.feed("\xC0\xC0\x00one\xC0\xC0\x10tw\xDBxo\xC0\x00thr"s);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].port, 0);
  EXPECT_EQ(frames[0].data, "one");
  EXPECT_EQ(frames[1].port, 1);
  EXPECT_EQ(frames[1].command, 0);
  EXPECT_EQ(frames[1].data, "two");
  frames = d.feed("ee\xC0"s);  // the rest arrives later
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, "three");
  KissDecoder small(8);
  frames = small.feed("\xC0\x00" "0123456789\xC0\x00ok\xC0"s);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, "ok");
}

}  // namespace
}  // namespace tncsim
