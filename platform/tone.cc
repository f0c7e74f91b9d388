#include "platform/tone.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>

#include "platform/clock.h"
#include "platform/waiter.h"

namespace kvt {
namespace {

// Notes are numbered 1-84 from C of octave 0, twelve to an octave, so N64
// is D sharp of octave 5; A of octave 4 (N58) is 440 Hz.
constexpr int kA440 = 58;

// Twelve notes double the frequency: 58 gives 440 Hz, 70 gives 880 Hz and 46 gives 220 Hz.
double noteFrequency(int n) { return 440.0 * std::pow(2.0, (n - kA440) / 12.0); }

// Semitones of the note letters above C.
int letterOffset(char c) {
  // The -1 also tells parseMml that a character is a command and not a note.
  switch (c) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return -1;
  }
}

struct Reader {
  std::string_view s;
  size_t i = 0;

  void skipBlanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  bool atEnd() const { return i >= s.size(); }
  // Skips blanks but leaves the character itself unread; the caller advances i once it accepts it.
  char peekUpper() {
    skipBlanks();
    if (atEnd()) return '\0';
    const char c = s[i];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  // A number if one follows (-1 otherwise).
  int number() {
    skipBlanks();
    if (atEnd() || s[i] < '0' || s[i] > '9') return -1;
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Stops growing at six digits, so v stays at or below 999999 and fits an int. The remaining
      // digits are still consumed, or they would be read as the next characters of the tune.
      if (v < 100000) v = v * 10 + (s[i] - '0');
      ++i;
    }
    return static_cast<int>(v);
  }
  // Each dot adds half of what the previous one added.
  double dots() {
    // One dot gives 1.5, two give 1.75; the factor approaches 2 however many follow.
    double factor = 1.0;
    double add = 0.5;
    for (;;) {
      skipBlanks();
      if (atEnd() || s[i] != '.') return factor;
      factor += add;
      add /= 2;
      ++i;
    }
  }
};

double lengthSeconds(const MmlState& st, int length) {
  // A whole note is four quarters.
  return 240.0 / (static_cast<double>(st.tempo) * length);
}

}  // namespace

std::vector<Note> parseMml(std::string_view tune, MmlState& st) {
  std::vector<Note> notes;
  Reader r{tune};
  auto play = [&](int n, int length, double dotFactor) {
    const double duration = lengthSeconds(st, length) * dotFactor;
    if (n <= 0) {
      notes.push_back(Note{0, 0, duration});
    } else {
      // With the normal 7/8, a note of 0.5 s sounds for 0.4375 s and is silent until the next.
      notes.push_back(Note{noteFrequency(n), duration * st.articulation, duration});
    }
  };
  while (!r.atEnd()) {
    const char c = r.peekUpper();
    // Only blanks were left after the last command.
    if (c == '\0') break;
    ++r.i;
    if (letterOffset(c) >= 0) {
      int n = st.octave * 12 + letterOffset(c) + 1;
      // The sign must touch its letter; blanks are skipped only before the length and the dots.
      if (!r.atEnd() && (r.s[r.i] == '#' || r.s[r.i] == '+')) {
        ++n;
        ++r.i;
      } else if (!r.atEnd() && r.s[r.i] == '-') {
        --n;
        ++r.i;
      }
      // C flat in octave 0 would come out as 0, which play takes for a pause, and B sharp in
      // octave 6 as 85.
      if (n < 1) n = 1;
      if (n > 84) n = 84;
      int length = r.number();
      // A missing or out-of-range length falls back to the L setting, which stays as it was.
      if (length < 1 || length > 64) length = st.length;
      play(n, length, r.dots());
      continue;
    }
    switch (c) {
      case 'N': {
        const int n = r.number();
        const double dotFactor = r.dots();
        // N without a number gives -1 and plays nothing; N0 is a pause of the current length.
        if (n >= 0 && n <= 84) play(n, st.length, dotFactor);
        break;
      }
      case 'P': {
        const int length = r.number();
        const double dotFactor = r.dots();
        if (length >= 1 && length <= 64) play(0, length, dotFactor);
        break;
      }
      case 'L': {
        const int v = r.number();
        if (v >= 1 && v <= 64) st.length = v;
        break;
      }
      case 'O': {
        const int v = r.number();
        if (v >= 0 && v <= 6) st.octave = v;
        break;
      }
      case 'T': {
        const int v = r.number();
        if (v >= 32 && v <= 255) st.tempo = v;
        break;
      }
      case '<':
        if (st.octave > 0) --st.octave;
        break;
      case '>':
        if (st.octave < 6) ++st.octave;
        break;
      case 'M': {
        const char m = r.peekUpper();
        if (m == 'S') st.articulation = 3.0 / 4.0;
        if (m == 'N') st.articulation = 7.0 / 8.0;
        if (m == 'L') st.articulation = 1.0;
        // MF and MB (foreground, background) change nothing here: a tune is
        // always played to its end.
        if (m == 'S' || m == 'N' || m == 'L' || m == 'F' || m == 'B') ++r.i;
        break;
      }
      default:
        break;  // not part of the notation: skipped
    }
  }
  return notes;
}

void playTune(std::string_view tune, MmlState& state, ToneOutput& out, Waiter& waiter, const Clock& clock) {
  waiter.tones.queue(parseMml(tune, state), out, clock.monotonic());
}

void FakeTone::sound(double frequency) {
  frequencies.push_back(frequency);
  // Keeps times the same length as frequencies, with 0 where there is no clock.
  times.push_back(clock != nullptr ? clock->monotonic() : 0);
}

namespace {

// The PC speaker, through the console's sound ioctl.
class ConsoleTone : public ToneOutput {
 public:
  // Takes over the descriptor: the destructor stops the tone, which would otherwise go on
  // sounding, and closes it. A copy would close it twice, hence no copying.
  explicit ConsoleTone(int fd) : fd_(fd) {}
  ~ConsoleTone() override {
    ::ioctl(fd_, KIOCSOUND, 0);
    ::close(fd_);
  }
  ConsoleTone(const ConsoleTone&) = delete;
  ConsoleTone& operator=(const ConsoleTone&) = delete;
  void sound(double frequency) override {
    // The argument is the divisor of the timer's 1193180 Hz clock.
    const long divisor = frequency >= 20 && frequency <= 20000 ? std::lround(1193180.0 / frequency) : 0;
    ::ioctl(fd_, KIOCSOUND, divisor);
  }

 private:
  int fd_;
};

class SilentTone : public ToneOutput {
 public:
  void sound(double) override {}
};

}  // namespace

std::unique_ptr<ToneOutput> makeSystemTone() {
  for (const char* dev : {"/dev/console", "/dev/tty0"}) {
    const int fd = ::open(dev, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Asking for silence tests whether the device takes the request without making a sound.
    if (::ioctl(fd, KIOCSOUND, 0) == 0) return std::make_unique<ConsoleTone>(fd);
    ::close(fd);
  }
  return std::make_unique<SilentTone>();
}

}  // namespace kvt
