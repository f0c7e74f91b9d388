// Fuzz target: any bytes as a request target, a query, a Cookie header and
// an Authorization header, through the page's readers of them.
#include <string>
#include <string_view>

#include "tools/fuzz/fuzz_target.h"
#include "web/request_target.h"

namespace kvt {
namespace {

// Escapes every byte, even letters ("A" gives "%41"), so the result holds no separator such as
// "&", "=" or "+". The unsigned cast keeps both indexes into kHex within 0 to 15.
std::string encode(std::string_view raw) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

KVT_FUZZ_CHECK void check(std::string_view text) {
  // An accepted target must keep what parseTarget promises, and its path is then routed, so
  // routeOf sees the kind of path it gets in use.
  if (const std::optional<Target> t = parseTarget(text)) {
    if (t->path.empty() || t->path.front() != '/') fuzz::fail("target: a path not starting with /");
    for (char c : t->path) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F) fuzz::fail("target: a control byte in the decoded path");
    }
    if (t->query.find('#') != std::string::npos) fuzz::fail("target: a fragment in the query");
    const Route r = routeOf(t->path);
    if (r.page == Route::Page::Message && (r.number < 1 || r.number > 999999)) fuzz::fail("route: number out of range");
    // A number other than 0 may appear with a single message alone; other pages keep the default.
    if (r.page != Route::Page::Message && r.number != 0) fuzz::fail("route: a number without a message");
    if (r.page == Route::Page::Message && t->path.rfind("/messages/", 0) != 0) fuzz::fail("route: message elsewhere");
  } else if (!text.empty() && text.front() == '/' && text.find('%') == std::string_view::npos) {
    // Without escapes only a control byte makes a path unreadable.
    bool control = false;
    // Stops at the "?" because parseTarget accepts control bytes in the query.
    for (char c : text.substr(0, text.find('?'))) {
      const auto b = static_cast<unsigned char>(c);
      control = control || b < 0x20 || b == 0x7F;
    }
    if (!control) fuzz::fail("target: a plain path refused");
  }
  // Every byte string survives being escaped and decoded.
  const std::optional<std::string> back = percentDecode(encode(text), false);
  if (!back || *back != text) fuzz::fail("percent: no round trip");
  // The pair in front makes queryValue step over another key first. The value is escaped, so a "&"
  // or "=" in the input cannot split it.
  const std::optional<std::string> value = queryValue("a=1&token=" + encode(text), "token");
  if (!value || *value != text) fuzz::fail("query: the encoded value not found whole");
  const std::string cookie = cookieValue(text, "kvt_token");
  if (cookie.find(';') != std::string::npos) fuzz::fail("cookie: a value across the separator");
  const std::string bearer = bearerToken(text);
  if (!bearer.empty() && (bearer.front() == ' ' || bearer.back() == ' ')) fuzz::fail("bearer: blanks kept");
  // The credentials must be an unchanged slice of the header: the lowering of case is for
  // comparing the scheme and must not reach them.
  if (!bearer.empty() && text.find(bearer) == std::string_view::npos) fuzz::fail("bearer: not from the header");
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(request_target) {
  // The length comes from size, so zero bytes in the input are tested too.
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
