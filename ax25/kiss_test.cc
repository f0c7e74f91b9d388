/*
 * Checks the encoder against exact wire bytes and the decoder against streams cut at every
 * position, damaged escapes, frames over the limit and a caller that takes nothing. Most tests
 * feed a decoder, drain it with decodeAll and compare the frames and the drop counters. A decoder
 * used again after a drain must have its room back and no trace of the frame before.
 */
#include "ax25/kiss.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvt {
namespace {

using namespace std::string_literals;

// Takes frames until next returns false, which leaves the queue empty; the decoder keeps its drop
// counters and any unfinished frame.
std::vector<KissFrame> decodeAll(KissDecoder& d) {
  std::vector<KissFrame> out;
  KissFrame f;
  while (d.next(f)) out.push_back(f);
  return out;
}

TEST(Kiss, EncodeEscapesFendAndFesc) {
  struct Case {
    uint8_t port, command;
    std::string data, wire;
  };
  // The s suffix keeps the NUL bytes a plain C string would end at, and a literal is split where
  // the next letter would be read as one more hex digit. Port 12 with command 0 makes the type
  // byte 0xC0, which is FEND; port 13 with command 11 makes 0xDB, which is FESC.
  const Case cases[] = {
      {0, kKissData, "AB", "\xC0\x00" "AB\xC0"s},
      {0, kKissData, "\xC0"s, "\xC0\x00\xDB\xDC\xC0"s},
      {0, kKissData, "\xDB", "\xC0\x00\xDB\xDD\xC0"s},
      {0, kKissData, "\xDB\xDC\xC0\xDD", "\xC0\x00\xDB\xDD\xDC\xDB\xDC\xDD\xC0"s},
      {3, kKissData, "x", "\xC0\x30x\xC0"s},
      {1, kKissTxDelay, std::string(1, '\x1E'), "\xC0\x11\x1E\xC0"s},
      {15, kKissFullDuplex, std::string(1, '\x00'), "\xC0\xF5\x00\xC0"s},
      {5, kKissReturn, "", "\xC0\xFF\xC0"s},
      {12, kKissData, "a", "\xC0\xDB\xDC" "a\xC0"s},  // the type byte escaped too
      {13, 11, "", "\xC0\xDB\xDD\xC0"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kissEncode(c.port, c.command, c.data), c.wire) << c.data;
    // And back, whatever the split of the bytes.
    for (size_t cut = 0; cut <= c.wire.size(); ++cut) {
      // A new decoder for each cut, so no state is left from the one before. Cuts at 0 and at the
      // full size also feed an empty read.
      KissDecoder d;
      d.feed(c.wire.substr(0, cut));
      d.feed(c.wire.substr(cut));
      const auto frames = decodeAll(d);
      ASSERT_EQ(frames.size(), 1u) << cut;
      EXPECT_EQ(frames[0].data, c.data);
      EXPECT_EQ(frames[0].command, c.command);
      EXPECT_EQ(frames[0].port, c.command == kKissReturn ? 0 : c.port);
    }
  }
}

TEST(Kiss, DecoderEdgeCases) {
  struct Case {
    const char* what;
    std::string wire;
    std::vector<std::string> frames;  // type byte first
  };
  // Expected frames that start with type 0x00 are built with an explicit length, or they would
  // come out empty.
  const Case cases[] = {
      {"FEND FEND is no frame", "\xC0\xC0\xC0\x00" "A\xC0\xC0"s, {std::string("\x00" "A", 2)}},
      {"noise before the first FEND", "junk\xC0\x00" "B\xC0"s, {std::string("\x00" "B", 2)}},
      {"a shared FEND between frames", "\xC0\x00" "A\xC0\x00" "B\xC0"s, {std::string("\x00" "A", 2), std::string("\x00" "B", 2)}},
      {"a bad escape is dropped, the frame goes on", "\xC0\x00" "A\xDB" "xB\xC0"s, {std::string("\x00" "AB", 3)}},
      {"FESC before FEND: dropped, frame ends", "\xC0\x00" "A\xDB\xC0"s, {std::string("\x00" "A", 2)}},
      {"an unclosed frame is not given", "\xC0\x00" "ABC"s, {}},
      {"other port and command", "\xC0\x21" "\x05\xC0\xC0\x10" "Z\xC0"s, {"\x21\x05", "\x10Z"}},
  };
  for (const Case& c : cases) {
    KissDecoder d;
    d.feed(c.wire);
    const auto frames = decodeAll(d);
    ASSERT_EQ(frames.size(), c.frames.size()) << c.what;
    for (size_t i = 0; i < frames.size(); ++i) {
      // Type 0x21, for example, must come out as port 2 and command 1.
      const auto type = static_cast<uint8_t>(c.frames[i][0]);
      EXPECT_EQ(frames[i].port, type >> 4) << c.what;
      EXPECT_EQ(frames[i].command, type & 0x0F) << c.what;
      EXPECT_EQ(frames[i].data, c.frames[i].substr(1)) << c.what;
    }
  }
}

TEST(Kiss, OverlongFrameIsDroppedWholeAndTheNextOneKept) {
  KissDecoder d;
  d.feed("\xC0"s);
  d.feed(std::string(1, '\0'));
  // With its type byte the frame is 2059 bytes. The 2050th trips the limit and clears the buffer,
  // and the last 9 gather again; the closing FEND must drop those too, not queue them.
  d.feed(std::string(kKissMaxFrame + 10, 'x'));
  d.feed("\xC0\x00ok\xC0"s);
  auto frames = decodeAll(d);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, "ok");
  EXPECT_EQ(d.framesDropped(), 1u);
  // A frame of exactly the limit passes.
  d.feed("\xC0"s + std::string(1, '\0') + std::string(kKissMaxFrame, 'y') + "\xC0"s);
  frames = decodeAll(d);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data.size(), kKissMaxFrame);
}

// One 4 KB read of short frames holds far more than a few dozen: a burst of
// 65 short frames read at once comes out whole.
TEST(Kiss, ABurstOfShortFramesInOneReadComesOutWhole) {
  std::string wire;
  // Three-digit numbers keep the frames equal in length: 17 data bytes and 3 of framing make 20,
  // so 65 of them take 1300 bytes.
  for (int i = 0; i < 65; ++i) wire += kissEncode(0, kKissData, "IW2ABC" + std::to_string(100 + i) + "UI-frame");
  ASSERT_LT(wire.size(), 4096u);
  KissDecoder d;
  d.feed(wire);
  const auto frames = decodeAll(d);
  ASSERT_EQ(frames.size(), 65u);
  EXPECT_EQ(frames.back().data, "IW2ABC164UI-frame");
  EXPECT_EQ(d.framesDropped(), 0u);
}

// Frames the caller does not take are bounded by their bytes; what does
// not fit is counted, never dropped unseen, and the first ones stay in order.
TEST(Kiss, FramesNotTakenAreBoundedByBytesAndCounted) {
  struct Case {
    size_t size;
  };
  for (const Case c : {Case{1}, Case{200}, Case{kKissMaxFrame}}) {
    KissDecoder d;
    size_t fed = 0;
    // Nothing is taken here, so the loop ends at the first refused frame. At the largest size each
    // frame costs exactly a sixteenth of the bound: 16 fit and the 17th is refused.
    while (d.framesNotTaken() == 0) {
      std::string data = std::to_string(fed);
      // Never shorter than the digits, so each frame still starts with its whole number.
      data.resize(std::max(c.size, data.size()), 'x');
      d.feed(kissEncode(0, kKissData, data));
      ++fed;
      ASSERT_LE(d.queuedBytes(), KissDecoder::kMaxQueuedBytes) << c.size;
    }
    // A short frame may still fit where a longer one did not, so only the sum of taken and dropped
    // is certain.
    for (int i = 0; i < 3; ++i) d.feed(kissEncode(0, kKissData, "late"));
    const auto frames = decodeAll(d);
    EXPECT_EQ(frames.size() + d.framesDropped(), fed + 3) << c.size;
    EXPECT_GE(d.framesNotTaken(), 1u) << c.size;
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().data.substr(0, 1), "0") << c.size;
    EXPECT_EQ(d.queuedBytes(), 0u);
    // Taken, the room is back.
    d.feed(kissEncode(0, kKissData, "again"));
    EXPECT_EQ(decodeAll(d).size(), 1u);
  }
}

}  // namespace
}  // namespace kvt
