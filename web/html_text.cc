/*
 * Builds escaped strings for HTML, JSON and metric labels, appending one character at a time to an
 * output string. The air variants map their bytes through glyphs() first; airHtml and airJson then
 * hand the UTF-8 to ownHtml and ownJson, so escaping is always the last step. Bytes from 0x80 up
 * pass the escapers unchanged, which keeps multi-byte sequences whole.
 */
#include "web/html_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/cp437.h"

namespace kvt {
namespace {

void escapeHtmlChar(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
  }
}

void escapeJsonChar(std::string& out, char c) {
  // Where char is signed, a byte such as 0xE9 is negative and would pass the test for control
  // characters below.
  const auto u = static_cast<unsigned char>(c);
  if (c == '"') {
    out += "\\\"";
  } else if (c == '\\') {
    out += "\\\\";
  } else if (c == '<') {
    out += "\\u003c";
  } else if (c == '>') {
    out += "\\u003e";
  } else if (u < 0x20 || u == 0x7F) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", u);
    out += buf;
  } else {
    out += c;
  }
}

// Each byte's glyph; the glyphs of the printable ASCII range are the bytes.
std::string glyphs(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      out += cp437ToUtf8(b);
    }
  }
  return out;
}

// The station's own text keeps its UTF-8, but no control byte passes.
std::string withoutControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    out += (b < 0x20 || b == 0x7F) ? ' ' : c;
  }
  return out;
}

}  // namespace

std::string airHtml(std::string_view bytes) { return ownHtml(glyphs(bytes)); }

std::string ownHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : withoutControls(text)) escapeHtmlChar(out, c);
  return out;
}

std::string airJson(std::string_view bytes) { return ownJson(glyphs(bytes)); }

std::string ownJson(std::string_view text) {
  std::string out = "\"";
  for (char c : text) escapeJsonChar(out, c);
  out += '"';
  return out;
}

std::string airLabel(std::string_view bytes) {
  std::string out = "\"";
  for (char c : glyphs(bytes)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      // A raw newline would end the sample line in the text format.
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// The result is a view into the caller's buffer, so it must not outlive it; a field of nothing but
// blanks and NULs comes back empty.
std::string_view trimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

}  // namespace kvt
