// The terminal as display and keyboard, with ncursesw. The display draws the
// screen model cell by cell, every byte as its code page 437 glyph; on a
// terminal smaller than 80x25 it says so and waits for a resize. The
// terminal is restored when the object goes (RAII), on every exit path.
#pragma once

#include <memory>
#include <optional>

#include "platform/keyboard.h"

namespace kvt {

class Screen;

class Terminal : public Keyboard {
 public:
  Terminal();
  ~Terminal() override;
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
