// Tunes in the music macro language subset the station plays: MS/MN/ML
// (staccato 3/4, normal 7/8, legato 1/1), Nn (note number 0-84, 0 = pause),
// Ln (length 1/n of a whole note), On (octave 0-6), Tn (tempo in quarter
// notes a minute), A-G with # or + (sharp) and - (flat) and an optional
// length, Pn (pause), dots (each adds half of the previous addition), < and >
// (octave down and up). Settings carry over from one tune to the next.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace kvt {

struct Note {
  double frequency = 0;  // Hz; 0 = silence
  double sounding = 0;   // seconds of sound
  double duration = 0;   // seconds until the next note
};

struct MmlState {
  int octave = 4;
  int length = 4;     // 1/length of a whole note
  int tempo = 120;    // quarter notes per minute
  double articulation = 7.0 / 8.0;
};

// Parses one tune, updating state as the tune's settings say. Characters it
// does not know are skipped.
std::vector<Note> parseMml(std::string_view tune, MmlState& state);

// Sound output; silent where the machine has no sound.
class ToneOutput {
 public:
  virtual ~ToneOutput() = default;
  // Starts the tone (0 = silence) and returns at once.
  virtual void sound(double frequency) = 0;
};

class Clock;
class Waiter;
// Starts a tune and returns at once: its notes are queued on the waiter,
// which switches each on and off at its deadline.
void playTune(std::string_view tune, MmlState& state, ToneOutput& out, Waiter& waiter, const Clock& clock);

// The machine's sound: the PC speaker through the console when it can be
// opened, otherwise silent (the tune is still timed).
std::unique_ptr<ToneOutput> makeSystemTone();

// Records what was played, for tests, and when (monotonic seconds) when
// given a clock.
class FakeTone : public ToneOutput {
 public:
  void sound(double frequency) override;
  std::vector<double> frequencies;
  std::vector<double> times;
  const Clock* clock = nullptr;
};

}  // namespace kvt
