#include "platform/field_input.h"

#include <vector>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/waiter.h"

namespace kvt {
namespace {

// The longest line the operator can type, as on the old PC's line input.
constexpr size_t kMaxTypedLine = 255;

struct Pos {
  int row;
  int col;
};

// Where the next byte printed will land.
Pos nextPrintPos(const Screen& s) {
  if (!s.wrapPending()) return {s.row(), s.col()};
  return {s.row() == Screen::kRows ? Screen::kRows : s.row() + 1, 1};
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string readTypedLine(Screen& screen, Keyboard& keyboard, Waiter& waiter, bool* escaped) {
  if (escaped) *escaped = false;
  std::string text;
  // The cell of every echoed byte, so Backspace erases exactly it even after
  // the line wrapped or the screen scrolled.
  std::vector<Pos> drawn;
  for (;;) {
    const Key k = waitForKey(keyboard, waiter);
    if (k == keys::kEnter) break;
    if (k == keys::kEscape) {
      if (escaped) {
        *escaped = true;
        break;
      }
      if (!keyboard.alive()) break;  // input has ended: keep what was typed
      continue;
    }
    if (k.extended) continue;
    if (k == keys::kBackspace) {
      if (text.empty()) continue;
      text.pop_back();
      const Pos p = drawn.back();
      drawn.pop_back();
      if (p.row >= 1) {
        screen.locate(p.row, p.col);
        screen.print(" ");
        screen.locate(p.row, p.col);
      }
      continue;
    }
    // Control keys other than Tab type nothing: a Ctrl-C typed into a text
    // would go to the TNC as ETX and leave the conversation in mid-message.
    if (k.code < ' ' && k.code != '\t') continue;
    if (k.code > 255 || text.size() >= kMaxTypedLine) continue;
    const char c = static_cast<char>(k.code);
    const Pos at = nextPrintPos(screen);
    const bool scrolls = screen.wrapPending() && screen.row() == Screen::kRows;
    screen.print(std::string_view(&c, 1));
    if (scrolls) {
      for (Pos& p : drawn) --p.row;
    }
    drawn.push_back(at);
    text.push_back(c);
  }
  screen.newLine();
  return text;
}

bool parseField(std::string_view line, std::string& field) {
  field.clear();
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '"') {
    const size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) {
      field = line.substr(i + 1);  // an open quote runs to the line end
      return true;
    }
    field = line.substr(i + 1, close - i - 1);
    size_t j = close + 1;
    while (j < line.size() && isBlank(line[j])) ++j;
    // Anything after the closing quote (a comma, more text) is a second field.
    return j == line.size();
  }
  const size_t comma = line.find(',', i);
  field = line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
  field.erase(field.find_last_not_of(' ') + 1);
  return comma == std::string_view::npos;
}

std::string freeText(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  std::string field;
  if (first != std::string_view::npos && line[first] == '"' && parseField(line, field)) return field;
  return std::string(line);
}

std::string promptFreeText(Screen& screen, Keyboard& keyboard, Waiter& waiter, std::string_view prompt,
                           bool question) {
  screen.print(prompt);
  if (question) screen.print("? ");
  return freeText(readTypedLine(screen, keyboard, waiter));
}

std::string promptField(Screen& screen, Keyboard& keyboard, Waiter& waiter, std::string_view prompt,
                        bool question, bool* escaped) {
  for (;;) {
    screen.print(prompt);
    if (question) screen.print("? ");
    const std::string line = readTypedLine(screen, keyboard, waiter, escaped);
    if (escaped && *escaped) return {};
    std::string field;
    if (parseField(line, field)) return field;
    if (screen.col() != 1) screen.newLine();
    screen.printLine("Ricominciare da capo");
    // With the keyboard gone nobody can answer again: give up with nothing
    // rather than asking for ever.
    if (!keyboard.alive()) return {};
  }
}

}  // namespace kvt
