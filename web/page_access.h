// Who may see the status page. The KVT.CNF line
//   W address:port[,TOKEN=secret]
// serves the page on that address (an IPv4 literal, "[IPv6]" or
// "localhost"; port 1-65535). On a loopback address (127.0.0.0/8, ::1,
// localhost) no token is needed; any other address needs a TOKEN of at
// least kMinTokenLength characters (letters, digits, "-", ".", "_", "~"),
// or the station does not start. With a TOKEN every request carries it:
// "Authorization: Bearer <token>", or "?token=<token>" on a browser's first
// visit (answered with a cookie and a redirect to the same page without
// it), then the cookie. Anything else is answered 401 and nothing else.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

inline constexpr size_t kMinTokenLength = 16;
inline constexpr const char* kTokenCookie = "kvt_token";

struct PageAddress {
  std::string host;  // as written, without the brackets of an IPv6 literal
  int port = 0;
  std::string token;  // empty: none
  bool loopback = false;
};

// Reads the "W" line without its "W". Returns 0, or a station error number
// with message set (an English sentence that never repeats the token).
int parsePageLine(std::string_view text, PageAddress& out, std::string& message);

// Equal, in a time that depends only on the lengths (a refused guess tells
// nothing about how much of it was right).
bool sameSecret(std::string_view a, std::string_view b);

enum class Access { Granted, GrantedByQuery, Refused };

// Whether a request may see the page: no token needed, or the token from
// the Authorization header, the query's "token=" or the cookie.
Access checkAccess(std::string_view token, std::string_view authorization, std::string_view cookieHeader,
                   std::string_view query);

}  // namespace kvt
