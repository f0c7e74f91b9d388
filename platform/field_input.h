// Typed input: one line up to Enter, with echo and backspace, and the field
// rule of the station's prompts.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

class Keyboard;
class Screen;
class Waiter;

// Reads one line with echo at the cursor; Backspace edits; Enter ends it
// (the cursor then goes to the next line). With escaped given, Escape also
// ends it and sets *escaped; otherwise Escape types nothing.
std::string readTypedLine(Screen& screen, Keyboard& keyboard, Waiter& waiter, bool* escaped = nullptr);

// The field rule: leading blanks and tabs dropped; a field starting with a
// double quote runs to the next one; otherwise it ends at the first comma,
// trailing blanks dropped. Returns false when the line holds more than one
// field.
bool parseField(std::string_view line, std::string& field);

// Writes prompt (and "? " when question is set), reads a line, and asks
// again after "Ricominciare da capo" until the line holds one field. With
// escaped given, Escape gives up the question (empty field, *escaped set).
std::string promptField(Screen& screen, Keyboard& keyboard, Waiter& waiter, std::string_view prompt,
                        bool question = true, bool* escaped = nullptr);

// Free text (a message's subject and text lines): the line as typed, commas,
// quotes and blanks included. A line that is one quoted field by the field
// rule (a double quote first, the closing one last or none) gives that
// field, as it always has.
std::string freeText(std::string_view line);
// Writes prompt (and "? " when question is set) and reads one line of free
// text; never asks again.
std::string promptFreeText(Screen& screen, Keyboard& keyboard, Waiter& waiter, std::string_view prompt,
                           bool question = true);

}  // namespace kvt
