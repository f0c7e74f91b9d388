#include "platform/keyboard.h"

namespace kvt {

std::optional<Key> FakeKeyboard::poll() {
  if (empty()) return std::nullopt;
  const Key k = keys_[next_++];
  // Typed out: the queue starts again from the front of its buffer.
  if (empty()) {
    keys_.clear();
    next_ = 0;
  }
  return k;
}

void FakeKeyboard::type(std::string_view text) {
  for (char c : text) press(keys::ch(c));
}

}  // namespace kvt
