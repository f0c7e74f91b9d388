/*
 * Builds heard frames field by field and compares monitorLines with the exact text expected, then
 * tests appendMonitorText alone. frame sets the addresses, path and kind; with adds the sequence
 * numbers, the poll/final flag and the text. No frame bytes are decoded here, so a failure points
 * to the formatting or to the address helpers.
 */
#include "ax25/monitor_line.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

// A digipeater written with a trailing '*' is one that has repeated the frame. A failed parse is
// reported but does not stop the test.
Ax25Frame frame(const char* src, const char* dest, FrameKind kind, const std::vector<const char*>& digis = {}) {
  Ax25Frame f;
  EXPECT_TRUE(parseAddress(src, f.src));
  EXPECT_TRUE(parseAddress(dest, f.dest));
  for (const char* d : digis) {
    Ax25Address a;
    const std::string text(d);
    // Without a star, find gives npos and substr keeps the whole text.
    EXPECT_TRUE(parseAddress(text.substr(0, text.find('*')), a));
    // back needs at least one character, so a digipeater text must not be empty.
    a.bit7 = text.back() == '*';
    f.digis.push_back(a);
  }
  f.kind = kind;
  return f;
}

// Takes the frame by value and returns the changed copy, so calls can be nested inside the table.
Ax25Frame with(Ax25Frame f, uint8_t ns, uint8_t nr, bool pf, std::string info = {}) {
  f.ns = ns;
  f.nr = nr;
  f.pf = pf;
  f.info = std::move(info);
  return f;
}

// The expected lines are those the AGW monitor gives for the same frames as
// direwolf describes them, so the traffic table reads both links alike.
TEST(MonitorLine, HeaderLinesAsACommandModeTnc) {
  struct Case {
    Ax25Frame f;
    std::string line;
  };
  const Case cases[] = {
      {with(frame("IW2BBS", "IW2ABC", FrameKind::I), 0, 1, false, "Buongiorno a tutti\r"),
       "IW2BBS>IW2ABC: <I01>\rBuongiorno a tutti\r"},
      {with(frame("IW2GHI-2", "APRS", FrameKind::UI, {"WIDE1-1*", "WIDE2-1"}), 0, 0, false, "=4527.50N/00911.20E#\r"),
       "IW2GHI-2>APRS,WIDE1-1*,WIDE2-1: <UI>\r=4527.50N/00911.20E#\r"},
      {with(frame("IW2ABC", "IW2BBS", FrameKind::RR), 0, 1, false), "IW2ABC>IW2BBS: <RR1>\r"},
      {with(frame("IW2ABC", "IW2BBS", FrameKind::RNR), 0, 5, true), "IW2ABC>IW2BBS: <RNR5>\r"},
      {with(frame("IW2ABC", "IW2BBS", FrameKind::REJ), 0, 2, false), "IW2ABC>IW2BBS: <REJ2>\r"},
      {with(frame("IW2ABC", "IW2BBS", FrameKind::SREJ), 0, 3, false), "IW2ABC>IW2BBS: <REJ3>\r"},
      {with(frame("IW2BBS", "IW2ABC", FrameKind::UA), 0, 0, true), "IW2BBS>IW2ABC: <UA>\r"},
      {with(frame("IW2BBS", "IW2ABC", FrameKind::DM), 0, 0, true), "IW2BBS>IW2ABC: <DM>\r"},
      {with(frame("IW2ABC", "IW2BBS", FrameKind::SABME), 0, 0, true), "IW2ABC>IW2BBS: <C>\r"},
      {with(frame("IW2ABC", "IW2BBS", FrameKind::SABM), 0, 0, true), "IW2ABC>IW2BBS: <C>\r"},
      {with(frame("IW2ABC", "IW2BBS", FrameKind::DISC), 0, 0, true), "IW2ABC>IW2BBS: <D>\r"},
      {with(frame("IW2ABC", "IW2BBS", FrameKind::FRMR), 0, 0, false, "\x01\x02\x03"), "IW2ABC>IW2BBS: <FRMR>\r"},
      {with(frame("IK2XYZ-1", "ID", FrameKind::UI), 0, 0, false, std::string("ID\x1b[2J\0lost\r", 12)),
       "IK2XYZ-1>ID: <UI>\rID\x1b[2J\r"},
      {with(frame("IW2ABC", "CQ", FrameKind::UI), 0, 0, false, "line one\rline two\r"),
       "IW2ABC>CQ: <UI>\rline one\rline two\r"},
      // Beyond the AGW cases: sequence numbers 0-7, the path with both
      // digipeaters repeated (the last one starred), frames without text.
      {with(frame("IW2BBS-1", "IW2ABC-15", FrameKind::I, {"IR2UFV*", "IR2XX-3*"}), 7, 6, true, "x"),
       "IW2BBS-1>IW2ABC-15,IR2UFV,IR2XX-3*: <I76>\rx\r"},
      {with(frame("IW2BBS", "IW2ABC", FrameKind::I, {"IR2UFV"}), 3, 4, false), "IW2BBS>IW2ABC,IR2UFV: <I34>\r"},
      {with(frame("IW2BBS", "IW2ABC", FrameKind::XID), 0, 0, false), "IW2BBS>IW2ABC: <XID>\r"},
      {with(frame("IW2BBS", "IW2ABC", FrameKind::TEST), 0, 0, false, "t"), "IW2BBS>IW2ABC: <TEST>\r"},
      {frame("IW2BBS", "IW2ABC", FrameKind::Unknown), ""},
  };
  // The unknown kind expects an empty string: no header at all, rather than one with an empty
  // type.
  for (const Case& c : cases) EXPECT_EQ(monitorLines(c.f), c.line) << c.line;
}

// The text after a header, as both the KISS link's and the AGW link's
// monitor lines write it.
TEST(MonitorLine, TextStopsAtNulAndEndsInOneCr) {
  struct Case {
    std::string info;
    std::string lines;
  };
  // Only line ends at the tail are trimmed: a leading CR and an inner LF stay. The cut at NUL
  // comes first, so "text", CR, NUL, "more" becomes "text" and CR, and the trim then works on
  // that.
  const Case cases[] = {
      {"", ""},
      {"\r\n\r", ""},
      {std::string("\0text", 5), ""},
      {"text", "text\r"},
      {"text\r\n\n\r", "text\r"},
      {"one\ntwo\n", "one\ntwo\r"},
      {"\rtext", "\rtext\r"},
      {std::string("text\r\0more\r", 11), "text\r"},
  };
  for (const Case& c : cases) {
    // Starting from a filled string shows that the function appends, and that it adds not even a
    // CR when no text is left.
    std::string out = "head\r";
    appendMonitorText(out, c.info);
    EXPECT_EQ(out, "head\r" + c.lines) << c.info;
  }
}

}  // namespace
}  // namespace kvt
