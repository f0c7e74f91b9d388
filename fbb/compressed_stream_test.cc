#include "fbb/compressed_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "fbb/test_captures.h"

namespace kvt {
namespace {

TEST(CompressedStream, CrcIsXmodem) {
  EXPECT_EQ(crc16Xmodem("123456789"), 0x31C3);
  EXPECT_EQ(crc16Xmodem(""), 0);
}

TEST(CompressedStream, FbbsStreamsBothVersions) {
  struct Case {
    const char* stream;
    int version;
    size_t length;
  };
  for (const Case& c : {Case{"msg-short.b1", 1, 192}, Case{"msg-5k.b1", 1, 5241}, Case{"msg-short-b0.b0", 0, 192}}) {
    const std::string stream = test::capture(c.stream);
    std::string text;
    ASSERT_EQ(decompressStream(stream, c.version, text), StreamFault::kNone) << c.stream;
    EXPECT_EQ(text.size(), c.length);
    // What the station compresses from fbb's text is fbb's stream.
    EXPECT_EQ(compressStream(text, c.version), stream) << c.stream;
  }
  std::string text;
  ASSERT_EQ(decompressStream(test::capture("msg-5k.b1"), 1, text), StreamFault::kNone);
  EXPECT_EQ(text, test::capture("msg-5k.decoded"));
}

TEST(CompressedStream, FaultsEndTheMessage) {
  const std::string good = test::capture("msg-5k.b1");
  std::string text;
  EXPECT_EQ(decompressStream(good.substr(0, 5), 1, text), StreamFault::kShort);
  std::string bad = good;
  bad[100] = static_cast<char>(bad[100] ^ 0x10);
  EXPECT_EQ(decompressStream(bad, 1, text), StreamFault::kBadCrc);
  EXPECT_TRUE(text.empty());
  // Version 0 has no CRC16: the damage is found by the decoder or not at
  // all, but never more than the declared length comes out.
  const std::string v0 = good.substr(2);
  std::string badV0 = v0;
  badV0[100] = static_cast<char>(badV0[100] ^ 0x10);
  const StreamFault f = decompressStream(badV0, 0, text);
  EXPECT_TRUE(f == StreamFault::kCorrupt || text.size() == 5241u);
  // A declared length over the limit is refused before decoding.
  std::string huge = compressStream("abc", 0);
  huge[3] = '\x7F';
  EXPECT_EQ(decompressStream(huge, 0, text), StreamFault::kTooLong);
  EXPECT_EQ(decompressStream(compressStream(std::string(2000, 'a'), 1), 1, text, 1000), StreamFault::kTooLong);
  // A right CRC over a stream whose length field lies.
  std::string liar = compressStream("hello world\r\n", 0);
  liar[0] = 5;
  std::string b1 = liar;
  const uint16_t crc = crc16Xmodem(b1);
  b1.insert(0, 1, static_cast<char>(crc >> 8));
  b1.insert(0, 1, static_cast<char>(crc & 0xFF));
  EXPECT_EQ(decompressStream(b1, 1, text), StreamFault::kCorrupt);
}

}  // namespace
}  // namespace kvt
