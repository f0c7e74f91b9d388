// Code page 437 glyphs as Unicode code points, for drawing on a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvt {

// Every byte 0-255 maps to a printable code point (the PC's glyphs for the
// control range too), so no byte reaches the terminal as a control code.
char32_t cp437ToUnicode(uint8_t byte);
// The glyph as UTF-8.
std::string cp437ToUtf8(uint8_t byte);
// Code page 437 byte of a Unicode code point, '?' when it has none (for
// texts written in the sources as UTF-8, like the frame characters).
uint8_t unicodeToCp437(char32_t cp);
// A UTF-8 text converted to code page 437 bytes.
std::string cp437FromUtf8(std::string_view utf8);

}  // namespace kvt
