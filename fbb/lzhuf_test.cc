#include "fbb/lzhuf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "fbb/test_captures.h"

namespace kvt {
namespace {

// The coded data of a capture: after the CRC16 and the length.
std::string codedPart(const std::string& stream, size_t header) { return stream.substr(header); }

TEST(Lzhuf, DecodesFbbsOwnStreamsByteForByte) {
  struct Case {
    const char* stream;
    size_t header;
    const char* text;
  };
  for (const Case& c : {Case{"msg-short.b1", 6, "msg-short.decoded"}, Case{"msg-5k.b1", 6, "msg-5k.decoded"}}) {
    const std::string want = test::capture(c.text);
    ASSERT_FALSE(want.empty()) << c.text;
    std::string got;
    EXPECT_TRUE(lzhufDecode(codedPart(test::capture(c.stream), c.header), want.size(), got)) << c.stream;
    EXPECT_EQ(got, want) << c.stream;
  }
}

TEST(Lzhuf, EncodesAsFbbDoes) {
  // The same text gives fbb's own bytes: the match finder and the model
  // are the same, so the station's streams are as short as fbb's.
  for (const char* name : {"msg-short", "msg-5k"}) {
    const std::string stream = test::capture(std::string(name) + ".b1");
    EXPECT_EQ(lzhufEncode(test::capture(std::string(name) + ".decoded")), codedPart(stream, 6)) << name;
  }
}

TEST(Lzhuf, RoundTripsWhatItCompresses) {
  std::mt19937 rng(7);
  std::vector<std::string> texts = {"", "a", "aaa", std::string(5000, 'x'), std::string(70000, '\0')};
  std::string binary;
  for (int i = 0; i < 100000; ++i) binary.push_back(static_cast<char>(rng() & 0xFF));
  texts.push_back(binary);
  // Long enough for the model's counts to be halved and the tree rebuilt
  // (the root reaches 0x8000 symbols) several times.
  std::string words;
  const char* dict[] = {"ciao ", "mario ", "73 ", "de ", "IW2ABC ", "\r\n", "bollettino ", "QTH "};
  while (words.size() < 400000) words += dict[rng() % 8];
  texts.push_back(words);
  for (const std::string& t : texts) {
    std::string back;
    ASSERT_TRUE(lzhufDecode(lzhufEncode(t), t.size(), back)) << t.size();
    EXPECT_EQ(back, t) << t.size();
  }
}

TEST(Lzhuf, CorruptDataIsRefusedNeverOverrun) {
  const std::string text = test::capture("msg-5k.decoded");
  const std::string coded = lzhufEncode(text);
  std::string out;
  // Declared longer than the data holds: the data ends first.
  EXPECT_FALSE(lzhufDecode(coded, text.size() + 100, out));
  EXPECT_LE(out.size(), text.size() + 100);
  // Declared shorter: bytes left over, or a match reaching past the end.
  EXPECT_FALSE(lzhufDecode(coded, text.size() - 10, out));
  EXPECT_LE(out.size(), text.size() - 10);
  // Cut short.
  EXPECT_FALSE(lzhufDecode(coded.substr(0, coded.size() / 2), text.size(), out));
  // Data for an empty text must be empty.
  EXPECT_FALSE(lzhufDecode("x", 0, out));
  // Every single flipped bit: decoded to the declared size or refused,
  // never longer.
  size_t refused = 0;
  for (size_t i = 0; i < coded.size(); i += 7) {
    std::string bad = coded;
    bad[i] = static_cast<char>(bad[i] ^ (1 << (i % 8)));
    if (!lzhufDecode(bad, text.size(), out)) ++refused;
    EXPECT_LE(out.size(), text.size());
  }
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace kvt
