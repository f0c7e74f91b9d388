#include "tnc/transparent_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tnc/test_kit.h"

namespace kvt {
namespace {

class Transparent : public ::testing::Test {
 protected:
  TncKit ts;
  Config::Trans mode = Config::Trans::kCommand;
  TncTransparent trans{ts.wire, ts.clock, mode};

  // The loop's passes, a quarter of a second apart (exact on the clock),
  // for `seconds`: each pass serves the escape, as the main loop does.
  std::string run(double seconds) {
    for (int i = 0; i < std::lround(seconds * 4); ++i) {
      ts.clock.advance(0.25);
      trans.serve();
    }
    return ts.link.takeWritten();
  }
};

TEST_F(Transparent, EachKindEntersItsOwnWay) {
  mode = Config::Trans::kNone;
  EXPECT_FALSE(trans.enter());
  EXPECT_FALSE(trans.on());
  EXPECT_EQ(ts.link.takeWritten(), "");

  mode = Config::Trans::kOnConnect;
  EXPECT_TRUE(trans.enter());
  EXPECT_TRUE(trans.on());
  EXPECT_FALSE(trans.entering());
  EXPECT_EQ(ts.link.takeWritten(), "");  // the TNC is transparent by itself

  trans.linkDown();
  mode = Config::Trans::kCommand;
  EXPECT_TRUE(trans.enter());
  EXPECT_EQ(ts.link.takeWritten(), "\x03TRANS\r");
  // The TNC's answer to the command is given its time before data goes.
  EXPECT_TRUE(trans.entering());
  EXPECT_DOUBLE_EQ(trans.deadline(), ts.clock.monotonic() + kTransSettleSeconds);
  run(kTransSettleSeconds);
  EXPECT_FALSE(trans.entering());
  EXPECT_TRUE(trans.on());
}

// Guard, three ETX in one write, guard, then the hang-up: each pause
// measured on the fake clock, nothing written before its time.
TEST_F(Transparent, TheEscapeKeepsBothGuardsThenHangsUp) {
  mode = Config::Trans::kOnConnect;
  trans.enter();
  trans.leave(HangUp::AfterForwarding);
  EXPECT_TRUE(trans.escaping());
  const double start = ts.clock.monotonic();
  EXPECT_DOUBLE_EQ(trans.deadline(), start + kTransGuardSeconds);
  EXPECT_EQ(run(1.25), "");
  EXPECT_EQ(run(0.25), "\x03\x03\x03");
  EXPECT_DOUBLE_EQ(trans.deadline(), ts.clock.monotonic() + kTransGuardSeconds);
  EXPECT_EQ(run(1.25), "");
  EXPECT_EQ(run(0.25), "\x03"
                      "D\r");
  EXPECT_FALSE(trans.on());
  EXPECT_TRUE(std::isinf(trans.deadline()));
  EXPECT_EQ(run(5), "");
}

// A byte written in a guard was data to the TNC: the escape starts over
// with a whole guard, so the TNC never sees ETXs too close to data.
TEST_F(Transparent, AByteInAGuardStartsTheEscapeOver) {
  for (const double at : {0.5, 2.0}) {  // in the first guard, in the second
    mode = Config::Trans::kOnConnect;
    trans.enter();
    trans.leave(HangUp::AfterForwarding);
    std::string out = run(at);
    ts.wire.sendBytes("x");
    out += ts.link.takeWritten();
    out += run(0.25);
    EXPECT_EQ(out, at < 1.5 ? "x" : "\x03\x03\x03x") << at;
    EXPECT_EQ(run(1.25), "") << at;
    EXPECT_EQ(run(0.25), "\x03\x03\x03") << at;
    EXPECT_EQ(run(1.5), "\x03"
                        "D\r")
        << at;
  }
}

TEST_F(Transparent, ALinkReportedDownDropsTheEscape) {
  mode = Config::Trans::kOnConnect;
  trans.enter();
  trans.leave(HangUp::AfterForwarding);
  run(0.5);
  trans.linkDown();
  EXPECT_FALSE(trans.on());
  EXPECT_EQ(run(5), "");
}

TEST_F(Transparent, WithoutTransparencyTheHangUpGoesAtOnce) {
  trans.leave(HangUp::AfterBusy);
  EXPECT_EQ(ts.link.takeWritten(), "\x03\rD\r\r");
  EXPECT_FALSE(trans.on());
}

// A second reason to leave while the escape runs changes only what
// follows it (the time-out's hang-up after an ended session's).
TEST_F(Transparent, TheLastHangUpAskedGoesAfterTheEscape) {
  mode = Config::Trans::kOnConnect;
  trans.enter();
  trans.leave(HangUp::AfterForwarding);
  run(0.5);
  trans.leave(HangUp::AfterTimeOut);
  EXPECT_EQ(run(1.0), "\x03\x03\x03");
  EXPECT_EQ(run(1.5), "\x03\rd\r");
}

}  // namespace
}  // namespace kvt
