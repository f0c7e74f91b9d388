/*
 * Turns one HTTP request and a snapshot into a response, through a chain of refusals that ends in
 * a page. The target is parsed first because the token check needs its query, and a refused caller
 * is turned away before the method or the station's state is looked at. A token accepted from the
 * query leads to a redirect that sets a cookie, which can grant the requests that follow. Only a
 * granted GET or HEAD on a ready snapshot reaches the renderers.
 */
#include "web/status_site.h"

#include <optional>
#include <string>

#include "web/page_access.h"
#include "web/request_target.h"
#include "web/status_pages.h"

namespace kvt {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kText = "text/plain; charset=utf-8";
// Even an escape that went wrong could run no script of its own: only the
// page's own script file, no outside fetch, no frame, no form.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'unsafe-inline'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

HttpResponse plain(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.contentType = kText;
  r.body = std::move(body);
  return r;
}

void commonHeaders(HttpResponse& r) {
  r.headers.emplace_back("Cache-Control", "no-store");
  // The metrics carry text from the air with its angle brackets as they are, so a browser must
  // keep to the declared text/plain and not guess HTML.
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Referrer-Policy", "no-referrer");
  r.headers.emplace_back("Content-Security-Policy", kPolicy);
}

// The query without its token=, to redirect to.
std::string queryWithoutToken(std::string_view query) {
  std::string out;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const std::optional<std::string> key = percentDecode(pair.substr(0, pair.find('=')), true);
    // The key is compared decoded, so tok%65n= goes as well as token=, and a key that does not
    // decode is dropped too. Of token=abc&x=1 only x=1 is left, its bytes as they came.
    if (!key || *key == "token") continue;
    out += (out.empty() ? "" : "&") + std::string(pair);
  }
  return out;
}

// Accepts visible ASCII only, 0x21 to 0x7E: a space, CR, LF or raw high byte must not get into the
// Location header. Empty text passes.
bool printable(std::string_view t) {
  for (char c : t) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F) return false;
  }
  return true;
}

HttpResponse page(const Route& route, const StatusSnapshot& s) {
  HttpResponse r;
  r.contentType = kHtml;
  switch (route.page) {
    case Route::Page::Home: r.body = homePage(s); break;
    case Route::Page::Messages: r.body = messagesPage(s); break;
    case Route::Page::Message:
      r.body = messagePage(s, route.number);
      // An empty body is how messagePage reports an unknown number. The whole response is
      // replaced, so the HTML type set above gives way to plain text.
      if (r.body.empty()) {
        r = plain(404, "404 Not Found: message " + std::to_string(route.number) +
                           " is not among the newest the page keeps\n");
      }
      break;
    case Route::Page::ApiStatus:
      r.contentType = "application/json";
      r.body = statusJson(s);
      break;
    case Route::Page::Metrics:
      r.contentType = "text/plain; version=0.0.4; charset=utf-8";
      r.body = metricsText(s);
      break;
    case Route::Page::Script:
      r.contentType = "text/javascript; charset=utf-8";
      r.body = pageScript();
      break;
    case Route::Page::NotFound: r = plain(404, "404 Not Found\n"); break;
  }
  return r;
}

}  // namespace

HttpResponse answerRequest(const HttpRequest& request, const StatusSnapshot& snapshot, std::string_view token) {
  HttpResponse r;
  const std::optional<Target> target = parseTarget(request.target);
  if (!target) {
    r = plain(400, "400 Bad Request\n");
  } else {
    const Access access = checkAccess(token, request.authorization, request.cookie, target->query);
    if (access == Access::Refused) {
      r = plain(401, "401 Unauthorized\n");
      r.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"kvt\"");
    } else if (request.method != "GET" && request.method != "HEAD") {
      r = plain(405, "405 Method Not Allowed: the page is read-only\n");
      r.headers.emplace_back("Allow", "GET, HEAD");
    } else if (access == Access::GrantedByQuery) {
      // The token leaves the address bar (and the history) for a cookie.
      const size_t q = request.target.find('?');
      std::string location = request.target.substr(0, q);
      // "//host" would send the browser to another site.
      if (!printable(location) || location.rfind("//", 0) == 0) location = "/";
      const std::string rest = queryWithoutToken(target->query);
      if (!rest.empty() && printable(rest)) location += "?" + rest;
      r = plain(303, "303 See Other\n");
      r.headers.emplace_back("Location", location);
      r.headers.emplace_back("Set-Cookie", std::string(kTokenCookie) + "=" + std::string(token) +
                                               "; Path=/; HttpOnly; SameSite=Strict; Max-Age=31536000");
    } else if (!snapshot.ready) {
      // Comes after the token check, so a caller without the token gets 401 even while the station
      // starts.
      r = plain(503, "503 Service Unavailable: the station is starting\n");
    } else {
      r = page(routeOf(target->path), snapshot);
    }
  }
  // Added last because the branches assign r anew, which would lose headers set earlier. Appending
  // leaves Allow or Location in place.
  commonHeaders(r);
  return r;
}

}  // namespace kvt
