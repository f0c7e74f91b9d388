#include "platform/keyboard.h"

namespace kvt {

std::optional<Key> FakeKeyboard::poll() {
  if (keys_.empty()) return std::nullopt;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void FakeKeyboard::type(std::string_view text) {
  for (char c : text) press(keys::ch(c));
}

}  // namespace kvt
