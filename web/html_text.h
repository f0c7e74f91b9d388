// Texts as the status page writes them. Bytes from the air become their
// code page 437 glyphs (the ones the screen shows, the control range
// included) in UTF-8, then are escaped for where they go: nothing a BBS
// sends can become markup, a script or a terminal control sequence.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

// Air bytes for HTML text or a quoted attribute.
std::string airHtml(std::string_view bytes);
// The station's own text (UTF-8) for HTML text or a quoted attribute.
std::string ownHtml(std::string_view text);
// Air bytes as a JSON string literal, quotes included; "<" and ">" are
// written as \u003c and \u003e so the literal is inert inside a page too.
std::string airJson(std::string_view bytes);
// The station's own text (ASCII) as a JSON string literal.
std::string ownJson(std::string_view text);
// A label value of the Prometheus text format, quotes included (air bytes
// as glyphs).
std::string airLabel(std::string_view bytes);
// Trailing blanks of a fixed-width field dropped.
std::string_view trimRight(std::string_view text);

}  // namespace kvt
