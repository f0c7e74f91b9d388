// Fuzz target: any text as a tune, parsed twice (settings carry over from
// one tune to the next) and played on the fake tone through the fake waiter.
#include <cmath>
#include <string_view>

#include "platform/clock.h"
#include "platform/fake_link.h"
#include "platform/keyboard.h"
#include "platform/tone.h"
#include "platform/waiter.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

// The longest note: a whole note at the slowest tempo (32), every dot
// added (a factor just under 2).
constexpr double kLongestNote = 240.0 / 32.0 * 2.0;

void checkState(const MmlState& st) {
  if (st.octave < 0 || st.octave > 6) fuzz::fail("tone: octave out of range");
  if (st.length < 1 || st.length > 64) fuzz::fail("tone: length out of range");
  if (st.tempo < 32 || st.tempo > 255) fuzz::fail("tone: tempo out of range");
  if (!(st.articulation > 0 && st.articulation <= 1)) fuzz::fail("tone: articulation out of range");
}

double checkNotes(std::string_view tune, const std::vector<Note>& notes) {
  // Every note takes at least one character of the tune.
  if (notes.size() > tune.size()) fuzz::fail("tone: more notes than characters");
  double total = 0;
  for (const Note& n : notes) {
    if (!std::isfinite(n.duration) || n.duration < 0 || n.duration > kLongestNote) fuzz::fail("tone: bad duration");
    if (!std::isfinite(n.sounding) || n.sounding < 0 || n.sounding > n.duration) fuzz::fail("tone: bad sounding time");
    if (!std::isfinite(n.frequency) || n.frequency < 0 || n.frequency > 20000) fuzz::fail("tone: bad frequency");
    total += n.duration;
  }
  return total;
}

void check(std::string_view tune) {
  MmlState st;
  const std::vector<Note> first = parseMml(tune, st);
  checkNotes(tune, first);
  checkState(st);

  // Played from the state the first reading left: the waiter is paused for
  // exactly the tune's length, and every sound is followed by silence.
  const MmlState before = st;
  MmlState copy = before;
  const double expected = checkNotes(tune, parseMml(tune, copy));
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeLink link;
  FakeWaiter waiter(clock, keyboard, link);
  FakeTone tone;
  tone.clock = &clock;
  const double start = clock.monotonic();
  playTune(tune, st, tone, waiter, clock);
  checkState(st);
  // Waited through as the main loop would: the notes end within the tune's
  // length, each sound followed by silence, and nothing is left queued.
  // Only while notes wait: a wait with nothing queued would move the fake
  // clock by the whole 1e300 s (a step no int64 holds, which x86 and arm64
  // round differently), and the length check below would test nothing.
  for (int i = 0; i <= static_cast<int>(tune.size()) * 2 + 2 && !waiter.tones.idle(); ++i) {
    if (!waiter.waitUntil(1e300, false)) break;
  }
  if (!waiter.tones.idle()) fuzz::fail("tone: notes left after the tune");
  if (clock.monotonic() - start > expected + 1e-6 * (1 + expected)) fuzz::fail("tone: played longer than the tune");
  if (!tone.frequencies.empty() && tone.frequencies.back() != 0) fuzz::fail("tone: a tune ended sounding");
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(tone) {
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
