#include "tnc/receive_notification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tnc/test_kit.h"

namespace kvt {
namespace {

// The sink writes each line back to the link with a "|" after it, so the
// fake's written() is the list of lines the notification handed on.
struct EchoSink final : LineSink {
  explicit EchoSink(SerialLink& l, LineDone d = LineDone::Next) : link(l), done(d) {}
  LineDone onLine(std::string_view line) override {
    link.write(std::string(line) + "|");
    return done;
  }
  SerialLink& link;
  LineDone done;
};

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
  TncKit ms;
  ms.wire.setReceive(ReceiveMode::On);
  for (size_t at = 0; at < bytes.size(); at += piece) {
    ms.link.feed(std::string_view(bytes).substr(at, piece));
    EchoSink echo(ms.link);
    while (ms.link.hasIncoming()) ms.reader.notify(echo);
  }
  kept = ms.reader.partial();
  return ms.link.written();
}

TEST(ReceiveNotification, LinesAreTheSameHoweverTheBytesArrive) {
  const std::string longLine(300, 'x');
  const std::vector<NotifyCase> cases = {
      {"abc\rdef\r", "abc|def|", ""},
      {"abc\r\ndef\r\n", "abc|def|", ""},
      {"a\nb\r\n\nc\r", "a\nb|\nc|", ""},  // only the LF right after a CR goes
      {"\r\r\n\r", "|||", ""},
      {"x\x01\x1b[2Jy\r", "x\x01\x1b[2Jy|", ""},  // control bytes are the line's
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
  TncKit ms;
  ms.wire.setReceive(ReceiveMode::On);
  ms.link.feed("one\r\ntwo\rthr");
  EchoSink echoOneLineOnly(ms.link, LineDone::Stop);
  ms.reader.notify(echoOneLineOnly);
  EXPECT_EQ(ms.link.written(), "one|");
  ASSERT_TRUE(ms.link.hasIncoming());
  ms.link.feed("ee\r");
  // The LF after the first CR is still dropped by the next notification.
  ms.reader.notify(echoOneLineOnly);
  ms.reader.notify(echoOneLineOnly);
  EXPECT_EQ(ms.link.written(), "one|two|three|");
  EXPECT_FALSE(ms.link.hasIncoming());
}

// A sink that keeps the line (a monitor that takes none) ends the
// notification, and the next bytes carry on the same line.
TEST(ReceiveNotification, AKeptLineIsTheStartOfTheNextOne) {
  TncKit ms;
  ms.wire.setReceive(ReceiveMode::On);
  ms.link.feed("one\rtwo\r");
  EchoSink keep(ms.link, LineDone::Kept);
  ms.reader.notify(keep);
  EXPECT_EQ(ms.link.written(), "one|");
  EXPECT_EQ(ms.reader.partial(), "one");
  EchoSink echo(ms.link);
  ms.reader.notify(echo);
  EXPECT_EQ(ms.link.written(), "one|onetwo|");
  EXPECT_EQ(ms.reader.bytesReceived(), 8u);
}

// The sink may call the reader again (a dialogue that waits for its
// answer): nothing is read inside a read.
TEST(ReceiveNotification, NeverReadsInsideItself) {
  TncKit ms;
  ms.wire.setReceive(ReceiveMode::On);
  ms.link.feed("a\rb\r");
  struct Reentering final : LineSink {
    explicit Reentering(TncKit& s) : ms(s) {}
    LineDone onLine(std::string_view line) override {
      lines += std::string(line) + "|";
      EchoSink inner(ms.link);
      EXPECT_EQ(ms.reader.read(inner), ReadOutcome::Done);
      EXPECT_EQ(ms.reader.notify(inner), ReadOutcome::Done);
      return LineDone::Next;
    }
    TncKit& ms;
    std::string lines;
  } sink(ms);
  ms.reader.notify(sink);
  EXPECT_EQ(sink.lines, "a|b|");
  EXPECT_EQ(ms.link.written(), "");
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
    TncKit ms;
    // The line reader on the counting clock.
    LineReader reader{ms.link, clock, ms.wire, ms.journal, ms.health, ms.port};
    ms.wire.setReceive(ReceiveMode::On);
    ms.link.feed(c.bytes);
    EchoSink echo(ms.link);
    reader.notify(echo);
    EXPECT_EQ(ms.link.written(), c.lines);
    size_t left = 0;
    ASSERT_EQ(ms.link.available(left), 0);
    EXPECT_EQ(left, c.left) << c.bytes.substr(0, 20);
  }
}

TEST(ReceiveNotification, AReadFailureAfterSomeLinesKeepsThePartialLine) {
  TncKit ms;
  ms.wire.setReceive(ReceiveMode::On);
  ms.link.feed("whole\rpart");
  EchoSink echo(ms.link);
  EXPECT_EQ(ms.reader.notify(echo), ReadOutcome::Done);
  ms.link.readFails = true;
  EXPECT_EQ(ms.reader.notify(echo), ReadOutcome::Failed);
  EXPECT_EQ(ms.link.written(), "whole|");
  EXPECT_EQ(ms.reader.partial(), "part");
  EXPECT_FALSE(ms.link.isOpen());
  EXPECT_TRUE(ms.health.linkTrouble);
}

}  // namespace
}  // namespace kvt
