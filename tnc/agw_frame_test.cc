/*
 * Checks the AGW encoder and decoder against one table that pairs frames with their bytes on the
 * wire. The table is used in both directions, and the decoder also gets it as one stream cut into
 * pieces. The last tests cover calls that are too long and streams the decoder must refuse.
 */
#include "tnc/agw_frame.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

// Bytes from a readable notation: "hh" hex pairs and 'text' runs, blanks between.
std::string bytes(std::string_view notation) {
  std::string out;
  for (size_t i = 0; i < notation.size();) {
    const char c = notation[i];
    if (c == ' ') {
      ++i;
    } else if (c == '\'') {
      // A text run has to be closed by a second quote; the quotes themselves are not copied.
      const size_t end = notation.find('\'', i + 1);
      out.append(notation.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      // Takes two digits at a time, so 00000000 without blanks gives four bytes. A pair that does
      // not start with a number makes stoi throw, which fails the test.
      out.push_back(static_cast<char>(std::stoi(std::string(notation.substr(i, 2)), nullptr, 16)));
      i += 2;
    }
  }
  return out;
}

// Since a case must encode to wire and decode back to the same frame, its calls have to fit in 9
// characters.
struct FrameCase {
  const char* what;
  AgwFrame frame;
  const char* wire;  // port, 3 zero, kind, 0, pid, 0, from[10], to[10], length, user, data
};

// Data holding a NUL is built with an explicit length, as a plain literal would end at the NUL.
// The connected text is 33 characters plus CR and NUL, 35 in all, hence the length 23000000
// (0x23). The user value 0x01020304 appears as 04030201.
const FrameCase kFrames[] = {
    {"register", {0, 'X', 0, "IW2ABC", "", "", 0},
     "00 000000 'X' 00 00 00 'IW2ABC' 00000000 00000000000000000000 00000000 00000000"},
    {"monitor toggle", {0, 'm', 0, "", "", "", 0},
     "00 000000 'm' 00 00 00 00000000000000000000 00000000000000000000 00000000 00000000"},
    {"connect on radio port 2", {1, 'C', 0, "IW2ABC", "IW2BBS", "", 0},
     "01 000000 'C' 00 00 00 'IW2ABC' 00000000 'IW2BBS' 00000000 00000000 00000000"},
    {"data", {0, 'D', 0xF0, "IW2ABC", "IW2BBS-1", "L\r", 0},
     "00 000000 'D' 00 F0 00 'IW2ABC' 00000000 'IW2BBS-1' 0000 02000000 00000000 'L' 0D"},
    {"disconnect", {0, 'd', 0, "IW2ABC", "IW2BBS", "", 0},
     "00 000000 'd' 00 00 00 'IW2ABC' 00000000 'IW2BBS' 00000000 00000000 00000000"},
    {"outstanding frames", {0, 'Y', 0, "IW2ABC", "IW2BBS", "", 0},
     "00 000000 'Y' 00 00 00 'IW2ABC' 00000000 'IW2BBS' 00000000 00000000 00000000"},
    {"registered", {0, 'X', 0, "IW2ABC", "", std::string(1, '\x01'), 0},
     "00 000000 'X' 00 00 00 'IW2ABC' 00000000 00000000000000000000 01000000 00000000 01"},
    {"connected", {0, 'C', 0, "IW2BBS", "IW2ABC", std::string("*** CONNECTED With Station IW2BBS\r\0", 35), 0},
     "00 000000 'C' 00 00 00 'IW2BBS' 00000000 'IW2ABC' 00000000 23000000 00000000 "
     "'*** CONNECTED With Station IW2BBS' 0D 00"},
    {"outstanding count 260, user field", {0, 'Y', 0, "IW2ABC", "IW2BBS", std::string("\x04\x01\0\0", 4), 0x01020304},
     "00 000000 'Y' 00 00 00 'IW2ABC' 00000000 'IW2BBS' 00000000 04000000 04030201 04010000"},
};

TEST(AgwFrame, EncodesByteForByte) {
  for (const FrameCase& c : kFrames) {
    SCOPED_TRACE(c.what);
    const std::string wire = bytes(c.wire);
    // Catches a slip in the notation before the comparison: the data case must have 36 + 2 = 38
    // bytes.
    ASSERT_EQ(wire.size(), kAgwHeaderSize + c.frame.data.size());
    EXPECT_EQ(encodeAgwFrame(c.frame), wire);
  }
}

TEST(AgwFrame, DecodesWholeAndOneByteAtATime) {
  std::string stream;
  for (const FrameCase& c : kFrames) stream += bytes(c.wire);
  // One byte at a time splits all the longer fields, 7 drifts across the header borders, and 36 is
  // exactly a header, so a piece can end just where data should begin.
  for (size_t piece : {stream.size(), size_t{1}, size_t{7}, size_t{36}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    AgwDecoder d;
    std::vector<AgwFrame> got;
    for (size_t at = 0; at < stream.size(); at += piece)
      ASSERT_TRUE(d.feed(std::string_view(stream).substr(at, piece), got));
    // Has to stop the test on a mismatch, because the loop below uses the same index in both
    // lists.
    ASSERT_EQ(got.size(), std::size(kFrames));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], kFrames[i].frame) << kFrames[i].what;
  }
}

TEST(AgwFrame, ALongCallIsCutToKeepItsNul) {
  const std::string wire = encodeAgwFrame({0, 'C', 0, "ABCDEFGHIJKL", "IW2BBS", "", 0});
  // The from field starts at offset 8. Of 12 letters 9 remain, and the length 10 brings the
  // closing NUL into the comparison.
  EXPECT_EQ(wire.substr(8, 10), std::string("ABCDEFGHI\0", 10));
}

TEST(AgwFrame, AStreamThatIsNoAgwFailsWithoutAllocatingForIt) {
  struct Case {
    const char* what;
    std::string header;
    const char* says;
  };
  // The length bytes 00 00 00 80 read low byte first are 0x80000000, which is 2147483648. No data
  // follows, so the refusal must come from the header alone.
  std::string huge = bytes("00 000000 'D' 00 F0 00 00000000000000000000 00000000000000000000 00000080 00000000");
  std::string garbage = bytes("00 000000 00 00 00 00 00000000000000000000 00000000000000000000 00000000 00000000");
  // The kind is the byte at offset 4, here the '/' of "HTTP/", 0x2F. The text is longer than 36
  // bytes, as a shorter one would just leave the decoder waiting for more header.
  std::string http = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
  // 01 20 00 00 is 0x2001 = 8193, the smallest length refused.
  std::string justOver = bytes("00 000000 'U' 00 00 00 00000000000000000000 00000000000000000000 01200000 00000000");
  const Case cases[] = {
      {"data length 2^31", huge, "'D' frame of 2147483648 bytes"},
      {"kind 0", garbage, "kind 0x00"},
      {"an HTTP answer", http, "kind 0x2F"},
      {"one byte over the limit", justOver, "8193 bytes (at most 8192"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AgwDecoder d;
    std::vector<AgwFrame> got;
    EXPECT_FALSE(d.feed(c.header, got));
    EXPECT_NE(d.problem().find(c.says), std::string::npos) << d.problem();
    EXPECT_TRUE(got.empty());
    // It stays failed: the rest of the stream is out of step.
    EXPECT_FALSE(d.feed(bytes(kFrames[0].wire), got));
    EXPECT_TRUE(got.empty());
    // Clears the reason and the refused header together, so the next byte counts as offset 0 of a
    // new frame.
    d.reset();
    EXPECT_TRUE(d.feed(bytes(kFrames[0].wire), got));
    EXPECT_EQ(got.size(), 1u);
  }
}

}  // namespace
}  // namespace kvt
