// The terminal as display and keyboard, with ncursesw. The display draws the
// screen model cell by cell, every byte as its code page 437 glyph; on a
// terminal smaller than 80x25 it says so and waits for a resize. The
// terminal is restored when the object goes (RAII), on every exit path.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/keyboard.h"

namespace kvt {

class Screen;

// The code points the display draws for one row of the model (1-25): every
// byte as its code page 437 glyph, never a control character.
std::u32string displayRow(const Screen& screen, int row);

class Terminal : public Keyboard {
 public:
  // The process's own terminal (standard input and output).
  Terminal();
  // A terminal on other descriptors (a pseudo-terminal in tests); termName
  // is the terminal type, nullptr for $TERM. The descriptors are duplicated.
  Terminal(int inputFd, int outputFd, const char* termName);
  ~Terminal() override;
  // False when the terminal could not be set up (unknown type, no tty): the
  // display then draws nothing and no key ever comes.
  bool usable() const;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Draws what changed in the model since the last call.
  void draw(const Screen& screen);

  std::optional<Key> poll() override;
  int pollFd() const override;
  bool alive() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kvt
