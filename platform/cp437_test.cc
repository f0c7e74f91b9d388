#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

TEST(Cp437, EveryGlyphFindsItsByteAgain) {
  // Byte 0 is drawn as a blank, which is byte 32.
  EXPECT_EQ(unicodeToCp437(cp437ToUnicode(0)), 0x20);
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(b))), b) << "byte " << b;
    EXPECT_EQ(cp437FromUtf8(cp437ToUtf8(static_cast<uint8_t>(b))), std::string(1, static_cast<char>(b))) << "byte " << b;
  }
  // What the PC cannot show.
  for (char32_t cp : {U'\u0000', U'\u20AC', U'\u4E2D', U'\U0001F600', U'\uFFFF'}) EXPECT_EQ(unicodeToCp437(cp), '?');
}

}  // namespace
}  // namespace kvt
