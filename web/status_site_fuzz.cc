// Fuzz target: any request the server can hand over (method, target,
// Authorization and Cookie headers, split from the input at line feeds),
// answered from a snapshot full of hostile text, with and without a token.
#include <string>
#include <string_view>
#include <vector>

#include "tools/fuzz/fuzz_target.h"
#include "web/page_access.h"
#include "web/request_target.h"
#include "web/status_site.h"

namespace kvt {
namespace {

const std::string kToken = "0123456789abcdef";
const std::string kHostile = std::string("<script>x</script>\x1b[31m\x00\"'&\x9b", 27);

StatusSnapshot hostileSnapshot() {
  StatusSnapshot s;
  // Without this each granted GET would end in a 503, which checkAnswer counts as a failure, and
  // no renderer would ever run.
  s.ready = true;
  s.now = 1800000000;
  s.myCall = kHostile;
  s.port = kHostile;
  s.nextBbs = kHostile;
  s.callActive = true;
  s.callBbs = kHostile;
  CallSummary c;
  c.start = s.now - 3600;
  c.bbs = kHostile;
  s.calls = {c};
  HeaderRow h;
  // Makes /messages/5 the target that renders the hostile text as a message of its own.
  h.number = 5;
  h.title = h.from = h.to = h.text = kHostile;
  h.textKnown = true;
  s.messages = {h};
  s.queues = {{kHostile, 1, 2, 3}};
  s.errLines = s.logLines = {kHostile};
  s.framesPerHour = std::vector<int>(48, 1);
  return s;
}

// Checks what must hold for every answer, whatever the input was. tokenNeeded tells that the site
// ran with kToken set, so a 200 must then be explained by the request's own headers.
KVT_FUZZ_CHECK void checkAnswer(const HttpRequest& request, const HttpResponse& r, bool tokenNeeded) {
  const int s = r.status;
  if (s != 200 && s != 303 && s != 400 && s != 401 && s != 404 && s != 405) fuzz::fail("site: unexpected status");
  if (s == 401 && r.body != "401 Unauthorized\n") fuzz::fail("site: a refusal that says more");
  // A token in the query is no excuse here, since that way in is answered with a 303 and not with
  // a page.
  if (tokenNeeded && s == 200 && request.authorization.find(kToken) == std::string::npos &&
      request.cookie.find(kToken) == std::string::npos)
    fuzz::fail("site: a page without the token");
  if (s == 200 && request.method != "GET" && request.method != "HEAD") fuzz::fail("site: a page for another method");
  // The metrics are plain text (served as such, never sniffed): only the
  // documents a browser renders or a script parses must hold no markup.
  const bool rendered = r.contentType.rfind("text/html", 0) == 0 || r.contentType.rfind("application/json", 0) == 0;
  if (rendered && r.body.find("<script>x") != std::string::npos) fuzz::fail("site: markup from the air");
  for (char c : r.body) {
    const auto b = static_cast<unsigned char>(c);
    // Only LF may pass, so a CR or a tab fails too, even in the page's own markup.
    if (b < 0x20 && c != '\n') fuzz::fail("site: a control byte in the body");
  }
  for (const auto& [name, value] : r.headers) {
    for (char c : value) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F) fuzz::fail("site: a control byte in a header");
    }
    if (name == "Location") {
      // A browser takes a leading // for a host name, so exactly one slash may open the value. A
      // lone / is fine.
      if (value.empty() || value.front() != '/' || (value.size() > 1 && value[1] == '/'))
        fuzz::fail("site: a redirect off the page");
      const size_t q = value.find('?');
      if (q != std::string::npos && queryValue(std::string_view(value).substr(q + 1), "token"))
        fuzz::fail("site: a redirect that keeps the token");
    }
  }
}

// Cuts the input at its first three line feeds; the fourth part takes the rest, further line feeds
// included. The snapshot is built once and shared by all runs, which works because the site takes
// it as const.
KVT_FUZZ_CHECK void check(std::string_view text) {
  static const StatusSnapshot snapshot = hostileSnapshot();
  std::vector<std::string> parts(4);
  size_t at = 0;
  for (size_t i = 0; i < 4; ++i) {
    const size_t end = i == 3 ? std::string_view::npos : text.find('\n', at);
    // Once the input is used up, at is size + 1 and the remaining parts stay empty; substr from
    // there would throw. For the input GET, at becomes 4 against a size of 3. An input ending in a
    // line feed gives at == size, which is valid and yields an empty part.
    if (at <= text.size()) parts[i] = std::string(text.substr(at, end == std::string_view::npos ? end : end - at));
    at = end == std::string_view::npos ? text.size() + 1 : end + 1;
  }
  const HttpRequest request{parts[0], parts[1], parts[2], parts[3]};
  checkAnswer(request, answerRequest(request, snapshot, {}), false);
  // The same request runs under both settings, so one input exercises the open page and the
  // guarded one.
  checkAnswer(request, answerRequest(request, snapshot, kToken), true);
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(status_site) {
  kvt::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
