/*
 * Parses the page's listen setting into a PageAddress and decides whether a request may see the
 * page. parsePageLine works on a local PageAddress and hands it over only once every check has
 * passed; a failure returns an error code and a message. The two halves lean on each other:
 * checkAccess lets everyone in when the token is empty, and parsePageLine accepts an empty token
 * only for a loopback address.
 */
#include "web/page_access.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>

#include <optional>

#include "platform/errors.h"
#include "web/request_target.h"

namespace kvt {
namespace {

// These are the unreserved characters of a URL, so a token can stand in a query string or a cookie
// without escaping.
bool tokenChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string_view trimBlanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
  return t;
}

bool isLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    static const in6_addr kLoop = IN6ADDR_LOOPBACK_INIT;
    return std::equal(std::begin(v6.s6_addr), std::end(v6.s6_addr), std::begin(kLoop.s6_addr));
  }
  return false;
}

bool isAddress(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

int refuse(std::string& message, std::string text, int err = kErrInvalidArgument) {
  message = std::move(text);
  return err;
}

}  // namespace

int parsePageLine(std::string_view text, PageAddress& out, std::string& message) {
  // Reset first, so a failed parse leaves a default address and not the caller's previous one.
  out = PageAddress{};
  message.clear();
  text = trimBlanks(text);
  const size_t comma = text.find(',');
  const std::string_view where = trimBlanks(text.substr(0, comma));
  PageAddress a;
  size_t colon;
  if (!where.empty() && where.front() == '[') {
    const size_t close = where.find(']');
    if (close == std::string_view::npos || close + 1 >= where.size() || where[close + 1] != ':')
      return refuse(message, "expected [IPv6 address]:port", kErrBadFileName);
    // For [::1]:8080 the bracket closes at index 4, the host is the three characters from index 1,
    // and the colon is at 5.
    a.host = std::string(where.substr(1, close - 1));
    colon = close + 1;
  } else {
    // Splitting at the last colon turns ::1:8080 into the host ::1, whose own colons then bring
    // the hint about brackets.
    colon = where.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
      return refuse(message, "expected address:port, e.g. 127.0.0.1:8080", kErrBadFileName);
    a.host = std::string(where.substr(0, colon));
    if (a.host.find(':') != std::string::npos)
      return refuse(message, "an IPv6 address goes in brackets: [::1]:8080", kErrBadFileName);
  }
  if (!isAddress(a.host)) return refuse(message, "not an IP address (nor localhost): " + a.host, kErrBadFileName);
  const std::string_view port = where.substr(colon + 1);
  // The length limit comes before the arithmetic, so a long run of digits is refused without
  // overflowing the sum.
  if (port.empty() || port.size() > 5) return refuse(message, "port must be 1 to 65535");
  for (char c : port) {
    if (c < '0' || c > '9') return refuse(message, "port must be 1 to 65535");
    a.port = a.port * 10 + (c - '0');
  }
  if (a.port < 1 || a.port > 65535) return refuse(message, "port must be 1 to 65535");
  a.loopback = isLoopback(a.host);
  if (comma != std::string_view::npos) {
    const std::string_view option = trimBlanks(text.substr(comma + 1));
    if (option.size() < 6 || (option.substr(0, 6) != "TOKEN=" && option.substr(0, 6) != "token="))
      return refuse(message, "the only option is TOKEN=secret");
    const std::string_view token = option.substr(6);
    for (char c : token) {
      if (!tokenChar(c)) return refuse(message, "TOKEN may hold only letters, digits, '-', '.', '_' and '~'");
    }
    if (token.size() < kMinTokenLength)
      return refuse(message, "TOKEN must be at least " + std::to_string(kMinTokenLength) + " characters long");
    a.token = std::string(token);
  }
  // Tested after the option is parsed, since only then is it known whether a token was given.
  if (!a.loopback && a.token.empty())
    return refuse(message, "an address other than loopback needs TOKEN=secret of at least " +
                               std::to_string(kMinTokenLength) + " characters");
  out = std::move(a);
  return kOk;
}

bool sameSecret(std::string_view a, std::string_view b) {
  // Runs over the longer length and gathers differences without an early exit, so the time taken
  // does not tell where the first mismatch lies. The shorter side is padded with zeros; the length
  // test that seeds diff keeps a secret from equalling itself plus a trailing NUL.
  const size_t n = std::max(a.size(), b.size());
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
    const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

Access checkAccess(std::string_view token, std::string_view authorization, std::string_view cookieHeader,
                   std::string_view query) {
  if (token.empty()) return Access::Granted;
  const std::string bearer = bearerToken(authorization);
  if (!bearer.empty() && sameSecret(bearer, token)) return Access::Granted;
  // A wrong token in the query does not refuse at once: the cookie still gets its turn. The
  // separate result tells the caller that the token came in the URL; a valid bearer token wins
  // over it and gives plain Granted.
  if (const std::optional<std::string> given = queryValue(query, "token")) {
    if (sameSecret(*given, token)) return Access::GrantedByQuery;
  }
  const std::string cookie = cookieValue(cookieHeader, kTokenCookie);
  if (!cookie.empty() && sameSecret(cookie, token)) return Access::Granted;
  return Access::Refused;
}

}  // namespace kvt
