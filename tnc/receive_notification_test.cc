#include "tnc/receive_notification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_station.h"
#include "core/station.h"

namespace kvt {
namespace {

// The handler writes each line back to the link with a "|" after it, so the
// fake's written() is the list of lines the notification handed on.
bool echoLine(Station& st) {
  st.io.link.write(st.lineBuffer + "|");
  st.lineBuffer.clear();
  return true;
}
bool echoOneLineOnly(Station& st) {
  echoLine(st);
  return false;
}

// A clock that moves 10 ms each time it is read: the slice of 50 ms ends at
// the fifth look, so where it ends shows where the clock was read.
class ReadCountingClock : public FakeClock {
 public:
  double monotonic() const override {
    const double t = 0.01 * reads_;
    ++reads_;
    return t;
  }

 private:
  mutable int reads_ = 0;
};

struct NotifyCase {
  std::string bytes;
  std::string lines;  // what the handler got, each line ended by "|"
  std::string kept;   // what is still in lineBuffer
};

std::string pieceByPiece(const std::string& bytes, size_t piece, std::string& kept) {
  MemoryStation ms;
  ms.station.wire.setReceive(ReceiveMode::On);
  for (size_t at = 0; at < bytes.size(); at += piece) {
    ms.link.feed(std::string_view(bytes).substr(at, piece));
    while (ms.link.hasIncoming()) notifyReceived(ms.station, echoLine);
  }
  kept = ms.station.lineBuffer;
  return ms.link.written();
}

TEST(ReceiveNotification, LinesAreTheSameHoweverTheBytesArrive) {
  const std::string longLine(300, 'x');
  const std::vector<NotifyCase> cases = {
      {"abc\rdef\r", "abc|def|", ""},
      {"abc\r\ndef\r\n", "abc|def|", ""},
      {"a\nb\r\n\nc\r", "a\nb|\nc|", ""},  // only the LF right after a CR goes
      {"\r\r\n\r", "|||", ""},
      {"tail without end", "", "tail without end"},
      {longLine + "\rok\r", std::string(254, 'x') + "|ok|", ""},
      {std::string(253, 'y') + "\r\nzz" + longLine, std::string(253, 'y') + "|", "zz" + std::string(252, 'x')},
      {std::string("\x00\x1b[2J\xff\r", 7), std::string("\x00\x1b[2J\xff|", 7), ""},
  };
  for (const auto& c : cases) {
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{63}, size_t{64}, size_t{65}, c.bytes.size()}) {
      if (piece == 0) continue;
      std::string kept;
      EXPECT_EQ(pieceByPiece(c.bytes, piece, kept), c.lines) << "pieces of " << piece;
      EXPECT_EQ(kept, c.kept) << "pieces of " << piece;
    }
  }
}

TEST(ReceiveNotification, AHandlerThatStopsLeavesTheRestInTheLink) {
  MemoryStation ms;
  ms.station.wire.setReceive(ReceiveMode::On);
  ms.link.feed("one\r\ntwo\rthr");
  notifyReceived(ms.station, echoOneLineOnly);
  EXPECT_EQ(ms.link.written(), "one|");
  ASSERT_TRUE(ms.link.hasIncoming());
  ms.link.feed("ee\r");
  // The LF after the first CR is still dropped by the next notification.
  notifyReceived(ms.station, echoOneLineOnly);
  notifyReceived(ms.station, echoOneLineOnly);
  EXPECT_EQ(ms.link.written(), "one|two|three|");
  EXPECT_FALSE(ms.link.hasIncoming());
}

TEST(ReceiveNotification, TheSliceEndsAtTheSameByteAsEver) {
  // The clock is looked at before the 64th byte since the last look and
  // before the first byte after each line; the fifth look ends the slice.
  struct SliceCase {
    std::string bytes;
    std::string lines;
    size_t left;
  };
  const std::string noEnd(1000, 'n');
  std::string manyLines;
  for (int i = 0; i < 20; ++i) manyLines += "abc\r";
  const std::vector<SliceCase> cases = {
      {noEnd, "", 1000 - 319},
      {manyLines, "abc|abc|abc|abc|abc|", 80 - 20},
      {std::string(100, 'p') + "\r" + std::string(500, 'q'), std::string(100, 'p') + "|", 308},
  };
  for (const auto& c : cases) {
    ReadCountingClock clock;
    MemoryStation ms;
    Station st{Platform{clock, ms.link, ms.screen, ms.keyboard, ms.files, ms.printer, ms.tone, ms.waiter}};
    st.wire.setReceive(ReceiveMode::On);
    ms.link.feed(c.bytes);
    notifyReceived(st, echoLine);
    EXPECT_EQ(ms.link.written(), c.lines);
    size_t left = 0;
    ASSERT_EQ(ms.link.available(left), 0);
    EXPECT_EQ(left, c.left) << c.bytes.substr(0, 20);
  }
}

TEST(ReceiveNotification, AReadFailureAfterSomeLinesKeepsThePartialLine) {
  MemoryStation ms;
  ms.station.wire.setReceive(ReceiveMode::On);
  ms.link.feed("whole\rpart");
  notifyReceived(ms.station, echoLine);
  ms.link.readFails = true;
  notifyReceived(ms.station, echoLine);
  EXPECT_EQ(ms.link.written(), "whole|");
  EXPECT_EQ(ms.station.lineBuffer, "part");
  EXPECT_FALSE(ms.link.isOpen());
  EXPECT_TRUE(ms.station.health.linkTrouble);
}

}  // namespace
}  // namespace kvt
