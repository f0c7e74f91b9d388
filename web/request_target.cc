/*
 * Splits and decodes the text a client sends, and finds the page it asks for. parseTarget cuts a
 * raw target into a decoded path, which routeOf then matches, and a query left encoded, which
 * queryValue searches and decodes pair by pair. cookieValue and bearerToken take their values out
 * of two headers. The functions keep no state and return copies, so a result outlives the
 * request's buffer.
 */
#include "web/request_target.h"

namespace kvt {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trimBlanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie within the text: "%4" at the end is refused instead of read past the
      // end.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<Target> parseTarget(std::string_view raw) {
  if (raw.empty() || raw.front() != '/') return std::nullopt;
  const size_t q = raw.find('?');
  const std::string_view path = raw.substr(0, q);
  // An escaped "/" would make one segment look like two.
  for (size_t i = 0; i + 2 < path.size(); ++i) {
    if (path[i] == '%' && path[i + 1] == '2' && (path[i + 2] == 'f' || path[i + 2] == 'F')) return std::nullopt;
  }
  // Decoded once: "%252F" becomes the text "%2F" and not a slash. In a path "+" stands for itself.
  std::optional<std::string> decoded = percentDecode(path, false);
  if (!decoded) return std::nullopt;
  for (char c : *decoded) {
    // Checked after decoding, so "%00" is caught like a raw NUL. Without the unsigned cast, bytes
    // from 0x80 up could be negative and count as control bytes.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return std::nullopt;
  }
  Target t;
  t.path = std::move(*decoded);
  if (q != std::string_view::npos) t.query = std::string(raw.substr(q + 1));
  // A fragment is never sent, but a client may: it is no part of the query.
  const size_t hash = t.query.find('#');
  // Everything from the first "#" on is dropped: "a=1#top" leaves "a=1".
  if (hash != std::string::npos) t.query.resize(hash);
  return t;
}

std::optional<std::string> queryValue(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const size_t eq = pair.find('=');
    // Names are compared decoded, so "%74oken" matches "token". A name with a broken escape is
    // passed over and the search goes on.
    const std::optional<std::string> name = percentDecode(pair.substr(0, eq), true);
    if (!name || *name != key) continue;
    // A key without "=" is there with an empty value, which differs from a key that is absent.
    if (eq == std::string_view::npos) return std::string();
    // The first matching pair decides, even if its value does not decode: later duplicates are not
    // tried.
    return percentDecode(pair.substr(eq + 1), true);
  }
  return std::nullopt;
}

std::string cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const size_t semi = header.find(';');
    const std::string_view pair = trimBlanks(header.substr(0, semi));
    header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos || trimBlanks(pair.substr(0, eq)) != name) continue;
    std::string_view value = trimBlanks(pair.substr(eq + 1));
    // At least two characters are needed, so a lone quote is kept as it is. The value is not
    // percent-decoded.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

std::string bearerToken(std::string_view header) {
  header = trimBlanks(header);
  constexpr std::string_view kScheme = "bearer";
  // The size test comes first because it makes the character after the scheme readable. "Bearer"
  // alone, or with only blanks behind it, ends here as they were trimmed.
  if (header.size() <= kScheme.size() || (header[kScheme.size()] != ' ' && header[kScheme.size()] != '\t')) return {};
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (lower(header[i]) != kScheme[i]) return {};
  }
  return std::string(trimBlanks(header.substr(kScheme.size())));
}

Route routeOf(std::string_view path) {
  // One "/" is dropped, so "/messages/" is the list, while "/" itself is kept.
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  Route r;
  if (path == "/") {
    r.page = Route::Page::Home;
  } else if (path == "/messages") {
    r.page = Route::Page::Messages;
  } else if (path == "/api/status") {
    r.page = Route::Page::ApiStatus;
  } else if (path == "/metrics") {
    r.page = Route::Page::Metrics;
  } else if (path == "/page.js") {
    r.page = Route::Page::Script;
  } else if (path.rfind("/messages/", 0) == 0) {
    // 10 is the length of "/messages/".
    const std::string_view digits = path.substr(10);
    // Six digits at most keep n within 999999, far from overflow. Refusing a leading 0 rules out
    // number 0 and leaves each message one spelling: "7" but not "007". The route returned here is
    // still NotFound.
    if (digits.empty() || digits.size() > 6 || digits.front() == '0') return r;
    int n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return r;
      n = n * 10 + (c - '0');
    }
    r.page = Route::Page::Message;
    r.number = n;
  }
  return r;
}

}  // namespace kvt
