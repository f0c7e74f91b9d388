#include "platform/tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/clock.h"
#include "platform/fake_link.h"
#include "platform/keyboard.h"
#include "platform/waiter.h"

namespace kvt {
namespace {

constexpr double kEps = 1e-9;

TEST(Mml, ClickIsAQuarterFirstThenFortyMillisecondsSoundingThirty) {
  MmlState st;
  const auto first = parseMml("MSN64L50", st);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(first[0].duration, 0.5, kEps);  // the default quarter at tempo 120
  EXPECT_NEAR(first[0].sounding, 0.375, kEps);
  const auto later = parseMml("MSN64L50", st);  // L50 carried over
  ASSERT_EQ(later.size(), 1u);
  EXPECT_NEAR(later[0].duration, 0.040, kEps);
  EXPECT_NEAR(later[0].sounding, 0.030, kEps);
  EXPECT_EQ(st.length, 50);
  EXPECT_NEAR(st.articulation, 0.75, kEps);
}

TEST(Mml, NoteNumbersAndLettersAgree) {
  MmlState st;
  // N64 is D sharp of octave 5, whichever way it is written.
  const auto n = parseMml("N64O5D#O5E-", st);
  ASSERT_EQ(n.size(), 3u);
  EXPECT_NEAR(n[1].frequency, n[0].frequency, 1e-6);
  EXPECT_NEAR(n[2].frequency, n[0].frequency, 1e-6);
  EXPECT_NEAR(n[0].frequency, 440.0 * std::pow(2.0, 6.0 / 12.0), 1e-6);
  // A of octave 4 is 440 Hz; an octave doubles it.
  MmlState s2;
  const auto a = parseMml("AO4AN58>A<<A", s2);
  ASSERT_EQ(a.size(), 5u);
  for (int i : {0, 1, 2}) EXPECT_NEAR(a[static_cast<size_t>(i)].frequency, 440.0, 1e-6);
  EXPECT_NEAR(a[3].frequency, 880.0, 1e-6);
  EXPECT_NEAR(a[4].frequency, 220.0, 1e-6);
}

TEST(Mml, LengthsTempoDotsAndSilences) {
  struct Case {
    const char* tune;
    double duration;  // of the last note
    double sounding;
    bool silent;
  };
  const Case cases[] = {
      {"C", 0.5, 0.4375, false},          // quarter, normal 7/8
      {"C8", 0.25, 0.21875, false},       // length after the letter
      {"L16C", 0.125, 0.109375, false},
      {"T60C", 1.0, 0.875, false},
      {"MLC2", 1.0, 1.0, false},          // legato sounds all of it
      {"C4.", 0.75, 0.65625, false},      // a dot adds half
      {"C4..", 0.875, 0.765625, false},   // the second a quarter
      {"P4", 0.5, 0, true},
      {"P8.", 0.375, 0, true},
      {"N0", 0.5, 0, true},
      {"mn t120 l4 c", 0.5, 0.4375, false},  // either case, blanks skipped
      {"T10C", 0.5, 0.4375, false},       // tempo out of range ignored
      {"L99C", 0.5, 0.4375, false},       // length out of range ignored
      {"X?C", 0.5, 0.4375, false},        // unknown characters skipped
  };
  for (const Case& c : cases) {
    MmlState st;
    const auto notes = parseMml(c.tune, st);
    ASSERT_FALSE(notes.empty()) << c.tune;
    EXPECT_NEAR(notes.back().duration, c.duration, kEps) << c.tune;
    EXPECT_NEAR(notes.back().sounding, c.sounding, kEps) << c.tune;
    EXPECT_EQ(notes.back().frequency == 0, c.silent) << c.tune;
  }
}

TEST(Mml, OctaveStaysInRangeAndNotesAtTheEdgesClamp) {
  MmlState st;
  parseMml("O6>>>", st);
  EXPECT_EQ(st.octave, 6);
  parseMml("O0<<", st);
  EXPECT_EQ(st.octave, 0);
  const auto low = parseMml("C-", st);  // below the first note
  ASSERT_EQ(low.size(), 1u);
  EXPECT_NEAR(low[0].frequency, 440.0 * std::pow(2.0, (1 - 58) / 12.0), 1e-6);
  EXPECT_TRUE(parseMml("N85O9", st).empty());
  EXPECT_EQ(st.octave, 0);
}

struct ToneRig {
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeLink link;
  FakeWaiter waiter{clock, keyboard, link};
  FakeTone tone;
  MmlState st;
  ToneRig() { tone.clock = &clock; }
  // Waits as the main loop would until nothing is left to sound.
  void drain() {
    for (int i = 0; i < 1000 && waiter.waitUntil(std::numeric_limits<double>::infinity(), false); ++i) {
    }
  }
};

TEST(PlayTune, ReturnsAtOnceAndEachNoteSwitchesAtItsDeadline) {
  ToneRig r;
  r.st.length = 50;
  const double start = r.clock.monotonic();
  playTune("MSN64L50AFA", r.st, r.tone, r.waiter, r.clock);
  // Nothing waited for: the first note sounds, the program goes on.
  EXPECT_EQ(r.clock.monotonic(), start);
  ASSERT_EQ(r.tone.frequencies.size(), 1u);
  r.drain();
  // Four notes of 40 ms, each sounding 30 ms and then silent.
  ASSERT_EQ(r.tone.frequencies.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    const double on = start + 0.040 * static_cast<double>(i / 2);  // NOLINT(bugprone-integer-division): notes come in pairs
    EXPECT_NEAR(r.tone.times[i], i % 2 == 0 ? on : on + 0.030, 1e-9) << i;
    if (i % 2 == 1) {
      EXPECT_EQ(r.tone.frequencies[i], 0.0) << i;
    }
  }
  EXPECT_NEAR(r.tone.frequencies[2], 440.0, 1e-6);
  EXPECT_NEAR(r.tone.frequencies[4], 440.0 * std::pow(2.0, -4.0 / 12.0), 1e-6);
  EXPECT_EQ(r.waiter.totalPaused, 0.0);
  // The next tune follows the whole length of the last note (160 ms).
  playTune("N64", r.st, r.tone, r.waiter, r.clock);
  EXPECT_NEAR(r.tone.times.back(), start + 0.150, 1e-9);  // not yet: the rest of the last note
  r.drain();
  ASSERT_EQ(r.tone.frequencies.size(), 10u);
  EXPECT_NEAR(r.tone.times[8], start + 0.160, 1e-9);
  EXPECT_NEAR(r.tone.times[9], start + 0.190, 1e-9);
}

TEST(PlayTune, APauseIsSilentButHoldsBackTheNextNote) {
  ToneRig r;
  playTune("P4", r.st, r.tone, r.waiter, r.clock);
  EXPECT_TRUE(r.tone.frequencies.empty());
  const double start = r.clock.monotonic();
  playTune("C", r.st, r.tone, r.waiter, r.clock);
  r.drain();
  ASSERT_EQ(r.tone.frequencies.size(), 2u);
  EXPECT_NEAR(r.tone.times[0], start + 0.5, 1e-9);
  EXPECT_NEAR(r.tone.times[1], start + 0.5 + 0.4375, 1e-9);
}

// A note due while the program sleeps in a pause (sendPause) is switched
// inside the pause, at its own time.
TEST(PlayTune, NotesAreSwitchedInsidePauses) {
  ToneRig r;
  r.st.length = 50;
  const double start = r.clock.monotonic();
  playTune("MSN64L50AFA", r.st, r.tone, r.waiter, r.clock);
  r.waiter.pause(0.2);
  ASSERT_EQ(r.tone.frequencies.size(), 8u);
  EXPECT_NEAR(r.tone.times[7], start + 0.150, 1e-9);
  EXPECT_NEAR(r.clock.monotonic(), start + 0.2, 1e-9);
}

// Clicks offered faster than they can sound one after the other: the
// backlog stays bounded and what sounds keeps its length.
TEST(PlayTune, AFloodOfClicksIsCutNotQueuedForEver) {
  ToneRig r;
  MmlState st;
  st.length = 50;
  st.articulation = 0.75;
  const double start = r.clock.monotonic();
  int dropped = 0;
  for (int i = 0; i < 1000; ++i) {
    if (!r.waiter.tones.queue(parseMml("N64", st), r.tone, r.clock.monotonic())) ++dropped;
    r.clock.advance(0.001);
    r.waiter.tones.serve(r.clock.monotonic());
  }
  EXPECT_GT(dropped, 900);
  EXPECT_LE(r.waiter.tones.nextDeadline() - r.clock.monotonic(), ToneSchedule::kMaxBacklogSeconds + 0.04);
  for (size_t i = 1; i < r.tone.times.size(); i += 2) EXPECT_NEAR(r.tone.times[i] - r.tone.times[i - 1], 0.0305, 0.0006);  // served every 1 ms
  EXPECT_GT(r.tone.times.size(), 2u * 20);
  EXPECT_GE(r.tone.times.front(), start);
}

TEST(SystemTone, AlwaysGivesAnOutput) {
  auto tone = makeSystemTone();
  ASSERT_NE(tone, nullptr);
  tone->sound(0);  // silence only: a test must not beep
}

}  // namespace
}  // namespace kvt
