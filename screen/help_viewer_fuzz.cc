// Fuzz target: KVT.HLP written by anyone, paged through by any keys, then the
// keyboard's field input (a prompt's line with echo, Backspace, Escape and
// the field rule) fed the keys that are left. Byte 0 is how many of the next
// bytes are keys (each byte a key: 0-10 the special keys, others themselves);
// the rest is KVT.HLP (at most 16 KB).
//
// The viewer and the prompt end once the keys do (an input that has ended
// reads as Escape); the cursor stays on the screen; a field given up by
// Escape is empty, and no field holds the Enter that ended its line.
#include <string>
#include <string_view>

#include "core/test_kit.h"
#include "platform/field_input.h"
#include "platform/keyboard.h"
#include "screen/help_viewer.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

constexpr size_t kMaxHelp = 16 * 1024;

const Key kSpecialKeys[] = {keys::kEnter,  keys::kEscape,   keys::kBackspace, keys::kUp,     keys::kDown, keys::kPageUp,
                            keys::kPageDown, keys::kHome, keys::kEnd,       keys::kInsert, keys::kDelete};

KVT_FUZZ_CHECK Key keyOf(uint8_t b) {
  return b < std::size(kSpecialKeys) ? kSpecialKeys[b] : Key{b, false};
}

KVT_FUZZ_CHECK void checkCursor(const Screen& s, const char* what) {
  if (s.row() < 1 || s.row() > Screen::kRows || s.col() < 1 || s.col() > Screen::kCols) fuzz::fail(what);
}

KVT_FUZZ_CHECK void checkField(const std::string& field, bool escaped) {
  if (escaped) {
    if (!field.empty()) fuzz::fail("field: Escape gave a field");
    return;
  }
  if (field.find('\r') != std::string::npos) fuzz::fail("field: it holds the Enter");
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(help_viewer) {
  using namespace kvt;
  if (size < 1) return 0;
  CoreKit ms;
  const size_t keyCount = std::min<size_t>(data[0], size - 1);
  for (size_t k = 0; k < keyCount; ++k) ms.keyboard.press(keyOf(data[1 + k]));
  ms.dir.put("KVT.HLP", std::string(reinterpret_cast<const char*>(data + 1 + keyCount), std::min(size - 1 - keyCount, kMaxHelp)));
  showHelp(ms.screen, ms.keyboard, ms.waiter, ms.files, ms.journal);
  checkCursor(ms.screen, "help: the cursor left the screen");
  bool escaped = false;
  const std::string field = promptField(ms.screen, ms.keyboard, ms.waiter, "Campo ", true, &escaped);
  checkCursor(ms.screen, "field: the cursor left the screen");
  checkField(field, escaped);
  return 0;
}
