// The parts of a request the page looks at, read from the bytes as sent:
// the request target (path and query, percent-encoded), the Cookie and
// Authorization headers, and the page a path names. Nothing here trusts
// its input: a target that does not read cleanly names no page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvt {

struct Target {
  std::string path;   // decoded; starts with "/"
  std::string query;  // as sent, without the "?"
};

// The target split and its path decoded; nothing when it is not an origin
// form ("/..."), a percent escape is broken, or the decoded path holds a
// NUL, a control byte or a "/" that was escaped.
std::optional<Target> parseTarget(std::string_view raw);

// %XX escapes decoded ("+" as a blank when plusIsSpace); nothing when an
// escape is broken.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

// The decoded value of the first key=value of a query with this key;
// nothing when there is none or it does not decode.
std::optional<std::string> queryValue(std::string_view query, std::string_view key);

// The value of the cookie called name in a Cookie header; "" when none.
std::string cookieValue(std::string_view header, std::string_view name);

// The credentials of "Bearer <token>" in an Authorization header (the
// scheme in either case); "" when it is another scheme or none.
std::string bearerToken(std::string_view header);

struct Route {
  enum class Page { Home, Messages, Message, ApiStatus, Metrics, Script, NotFound };
  Page page = Page::NotFound;
  int number = 0;  // Message: the message's number, 1 to 999999
};

// The page a decoded path names ("/", "/messages", "/messages/N",
// "/api/status", "/metrics", "/page.js"; a trailing "/" is not another page).
Route routeOf(std::string_view path);

}  // namespace kvt
