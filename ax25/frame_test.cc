/*
 * Pins the AX.25 codec to literal byte sequences. The control and digipeater tests run both ways:
 * a frame is encoded and compared with the expected bytes, then those bytes are decoded and
 * compared with the fields, so a mistake shared by both directions still shows. Other tests give
 * decodeFrame forms that encodeFrame does not write, or input that must be refused.
 */
#include "ax25/frame.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

// "92 AE 64" -> bytes.
std::string hex(std::string_view text) {
  // Digits must come in pairs: each pair is read at once and the inner ++i skips its second digit,
  // so a space may stand between pairs but not within one.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    ++i;
  }
  return out;
}

Ax25Address addr(const char* text, bool bit7 = false) {
  Ax25Address a;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros need a void function and this one
  // returns a value. A bad text is reported and an empty address goes back.
  EXPECT_TRUE(parseAddress(text, a)) << text;
  a.bit7 = bit7;
  return a;
}

// IW2BBS (destination) and IW2ABC-3 (source), no digipeaters.
const char* const kCommandHeader = "92 AE 64 84 84 A6 E0  92 AE 64 82 84 86 67";
const char* const kResponseHeader = "92 AE 64 84 84 A6 60  92 AE 64 82 84 86 E7";

struct ControlCase {
  FrameKind kind;
  bool command, pf;
  uint8_t ns, nr;
  std::string info;
  const char* tail;  // control byte, PID, info
};

TEST(Ax25Frame, EveryControlKindByteForByte) {
  const ControlCase cases[] = {
      {FrameKind::I, true, false, 2, 5, "hi", "A4 F0 68 69"},
      {FrameKind::I, true, true, 7, 7, "", "FE F0"},
      {FrameKind::I, true, false, 0, 0, "\xC0", "00 F0 C0"},
      {FrameKind::RR, false, true, 0, 3, "", "71"},
      {FrameKind::RR, true, true, 0, 0, "", "11"},
      {FrameKind::RNR, false, false, 0, 0, "", "05"},
      {FrameKind::RNR, true, true, 0, 4, "", "95"},
      {FrameKind::REJ, false, true, 0, 6, "", "D9"},
      {FrameKind::SREJ, false, false, 0, 1, "", "2D"},
      {FrameKind::SABM, true, true, 0, 0, "", "3F"},
      {FrameKind::SABME, true, true, 0, 0, "", "7F"},
      {FrameKind::DISC, true, true, 0, 0, "", "53"},
      {FrameKind::DM, false, true, 0, 0, "", "1F"},
      {FrameKind::DM, false, false, 0, 0, "", "0F"},
      {FrameKind::UA, false, true, 0, 0, "", "73"},
      {FrameKind::UA, false, false, 0, 0, "", "63"},
      {FrameKind::FRMR, false, false, 0, 0, std::string("\x11\x40\x01", 3), "87 11 40 01"},
      {FrameKind::UI, true, false, 0, 0, "ab", "03 F0 61 62"},
      {FrameKind::XID, true, true, 0, 0, "", "BF"},
      {FrameKind::TEST, true, false, 0, 0, "t", "E3 74"},
  };
  for (const ControlCase& c : cases) {
    Ax25Frame f;
    f.dest = addr("IW2BBS");
    // The header bytes hold upper case, so this also checks that parseAddress converts the
    // letters.
    f.src = addr("iw2abc-3");
    f.kind = c.kind;
    f.command = c.command;
    f.pf = c.pf;
    f.ns = c.ns;
    f.nr = c.nr;
    f.info = c.info;
    const std::string wire = hex(c.command ? kCommandHeader : kResponseHeader) + hex(c.tail);
    EXPECT_EQ(encodeFrame(f), wire) << c.tail;

    Ax25Frame d;
    ASSERT_TRUE(decodeFrame(wire, d)) << c.tail;
    EXPECT_EQ(d.kind, c.kind) << c.tail;
    EXPECT_EQ(d.command, c.command) << c.tail;
    EXPECT_EQ(d.commandBits, c.command ? CommandBits::Command : CommandBits::Response) << c.tail;
    EXPECT_EQ(d.pf, c.pf) << c.tail;
    if (c.kind == FrameKind::I) {
      EXPECT_EQ(d.ns, c.ns) << c.tail;
    }
    EXPECT_EQ(d.nr, c.nr) << c.tail;
    EXPECT_EQ(d.info, c.info) << c.tail;
    EXPECT_EQ(d.pid, 0xF0) << c.tail;
    EXPECT_EQ(addressText(d.dest), "IW2BBS");
    EXPECT_EQ(addressText(d.src), "IW2ABC-3");
    EXPECT_TRUE(d.digis.empty());
  }
}

// With digipeaters the source's SSID byte is 66, not 67: the extension bit moves to the last
// address, WIDE2-1, whose byte is 0x60 | 1 << 1 | 1 = 0x63.
TEST(Ax25Frame, DigipeatersWithHBits) {
  Ax25Frame f;
  f.dest = addr("IW2BBS");
  f.src = addr("IW2ABC-3");
  f.digis = {addr("IR2UFV", true), addr("WIDE2-1")};
  f.kind = FrameKind::UI;
  f.info = "x";
  const std::string wire = hex(
      "92 AE 64 84 84 A6 E0  92 AE 64 82 84 86 66  92 A4 64 AA 8C AC E0  AE 92 88 8A 64 40 63  03 F0 78");
  EXPECT_EQ(encodeFrame(f), wire);
  Ax25Frame d;
  ASSERT_TRUE(decodeFrame(wire, d));
  ASSERT_EQ(d.digis.size(), 2u);
  EXPECT_EQ(addressText(d.digis[0]), "IR2UFV");
  EXPECT_TRUE(d.digis[0].bit7);
  EXPECT_EQ(addressText(d.digis[1]), "WIDE2-1");
  EXPECT_FALSE(d.digis[1].bit7);

  // Eight digipeaters are the most.
  f.digis.assign(kAx25MaxDigis, addr("DIGI-15"));
  ASSERT_TRUE(decodeFrame(encodeFrame(f), d));
  EXPECT_EQ(d.digis.size(), kAx25MaxDigis);
  EXPECT_EQ(d.digis[7].ssid, 15);
  // encodeFrame does not limit the count, so the ninth digipeater is written and it is decodeFrame
  // that refuses it.
  f.digis.push_back(addr("DIGI"));
  EXPECT_FALSE(decodeFrame(encodeFrame(f), d));
}

// Two headers have equal C bits, 60 with 67 and E0 with E7, and carry no direction. The third has
// opposite bits, 80 and 07, so it is a normal command.
TEST(Ax25Frame, OlderCBitFormsReadAsCommand) {
  struct Case {
    const char* header;
    CommandBits bits;
  };
  const Case cases[] = {
      {"92 AE 64 84 84 A6 60  92 AE 64 82 84 86 67", CommandBits::Legacy},
      {"92 AE 64 84 84 A6 E0  92 AE 64 82 84 86 E7", CommandBits::Legacy},
      // Reserved bits clear, as some old TNCs send them: still read.
      {"92 AE 64 84 84 A6 80  92 AE 64 82 84 86 07", CommandBits::Command},
  };
  for (const Case& c : cases) {
    Ax25Frame d;
    ASSERT_TRUE(decodeFrame(hex(c.header) + hex("3F"), d)) << c.header;
    EXPECT_EQ(d.commandBits, c.bits) << c.header;
    EXPECT_TRUE(d.command) << c.header;
    EXPECT_EQ(d.kind, FrameKind::SABM);
  }
}

// src ends in 67, with the extension bit set, so the rows that use it fail for the reason named
// and not for an address field without an end.
TEST(Ax25Frame, MalformedFramesAreRefused) {
  const std::string src = "92 AE 64 82 84 86 67";
  struct Case {
    const char* what;
    std::string wire;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one address only", hex("92 AE 64 84 84 A6 E1 3F")},
      {"short address", hex("92 AE 64 84 84 A6 E0 92 AE 64")},
      {"lower-case call", hex("92 AE 64 84 84 C4 E0") + hex(src) + hex("3F")},
      {"space inside the call", hex("92 40 64 84 84 A6 E0") + hex(src) + hex("3F")},
      {"empty call", hex("40 40 40 40 40 40 E0") + hex(src) + hex("3F")},
      {"extension bit in a call byte", hex("93 AE 64 84 84 A6 E0") + hex(src) + hex("3F")},
      {"no control field", hex(kCommandHeader)},
      {"I frame without PID", hex(kCommandHeader) + hex("00")},
      {"UI frame without PID", hex(kCommandHeader) + hex("03")},
      {"SABM with an information field", hex(kCommandHeader) + hex("3F 41")},
      {"RR with an information field", hex(kCommandHeader) + hex("01 41")},
      {"address field never ends", [] {
         std::string s;
         // Eleven addresses leave enough bytes for one more when ten are held, so it is the count
         // limit that refuses, not a lack of input.
         for (int i = 0; i < 11; ++i) s += hex("92 AE 64 84 84 A6 60");
         return s + hex("3F");
       }()},
  };
  for (const Case& c : cases) {
    Ax25Frame d;
    EXPECT_FALSE(decodeFrame(c.wire, d)) << c.what;
  }
}

// Each byte has its two low bits set, so it takes the U branch, and matches no table entry: FF is
// looked up as EF. No PID is expected, so zz is all information.
TEST(Ax25Frame, UnknownControlFieldDecodesAsUnknown) {
  for (const char* control : {"EF", "FF", "47", "C7"}) {
    Ax25Frame d;
    const std::string wire = hex(kCommandHeader) + hex(control) + "zz";
    ASSERT_TRUE(decodeFrame(wire, d)) << control;
    EXPECT_EQ(d.kind, FrameKind::Unknown) << control;
    EXPECT_EQ(encodeFrame(d), wire) << control;
  }
}

TEST(Ax25Frame, ParseAddress) {
  struct Case {
    const char* text;
    bool ok;
    const char* call;
    int ssid;
  };
  const Case cases[] = {
      {"IW2ABC", true, "IW2ABC", 0}, {"iw2abc-15", true, "IW2ABC", 15}, {"K1A-0", true, "K1A", 0},
      {"IW2ABCD", false, "", 0},     {"IW2ABC-16", false, "", 0},       {"IW2ABC-", false, "", 0},
      {"-3", false, "", 0},          {"IW2/P", false, "", 0},           {"IW2ABC-1X", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    Ax25Address a;
    ASSERT_EQ(parseAddress(c.text, a), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(a.call, c.call);
    EXPECT_EQ(a.ssid, c.ssid);
    // SSID 0 is not written out: K1A-0 comes back as K1A.
    EXPECT_EQ(addressText(a), c.ssid ? std::string(c.call) + "-" + std::to_string(c.ssid) : std::string(c.call));
  }
}

}  // namespace
}  // namespace kvt
