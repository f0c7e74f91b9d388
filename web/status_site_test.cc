// The page's answers from a snapshot: each document's content, the token
// and method rules, and hostile text from the air.
#include "web/status_site.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "web/plots.h"
#include "web/status_pages.h"

namespace kvt {
namespace {

const std::string kToken = "0123456789abcdef";
// What a BBS may send: markup, a script, ANSI escapes, NUL, CP437 bytes.
const std::string kHostile = std::string("<script>alert(1)</script>\x1b[2J\x1b]0;x\x07") + std::string(1, '\0') +
                             "\"'&\x82\xB0\xDB";

// Wall seconds of a moment in January 2027, the month in which all the fixture's calls take place.
int64_t at(int day, int hour, int minute = 0) {
  WallTime w;
  w.year = 2027;
  w.month = 1;
  w.day = day;
  w.hour = hour;
  w.minute = minute;
  return wallSeconds(w);
}

// Duration and byte counts are the same for each call, so tests tell calls apart by start, end and
// message counts. Mind the order of the last two arguments: read, then sent.
CallSummary call(int day, int hour, CallEnd end, int read, int sent) {
  CallSummary c;
  c.start = at(day, hour);
  c.bbs = "IW2BSR";
  c.seconds = 95;
  c.end = end;
  c.messagesRead = read;
  c.messagesSent = sent;
  c.bytesIn = 4000;
  c.bytesOut = 300;
  return c;
}

// The station most tests start from. Its numbers are tied together and the expected texts are
// worked out from them: two calls done and one failed, 3 + 0 + 2 = 5 messages read, 1 + 0 + 2 = 3
// sent, and three calls of 4000 and 300 bytes for the totals of 12000 and 900. Changing a call
// here means changing those texts too.
StatusSnapshot snapshot() {
  StatusSnapshot s;
  s.ready = true;
  // The hour 12 labels the last slot of framesPerHour, and the half hour makes the last good call,
  // at 11:00, 5400 seconds old.
  s.now = at(4, 12, 30);
  s.version = "3.1 (900908)";
  s.myCall = "IW2XYZ";
  s.port = "/dev/ttyS0:9600,N,8,1";
  s.linkUp = true;
  s.linkState = "aperta";
  s.nextEntry = 2;
  s.nextBbs = "IK2ABC";
  s.nextTime = "13:05:00";
  // Oldest first, as the snapshot requires; the page and the JSON list them the other way round.
  s.calls = {call(1, 10, CallEnd::Completed, 3, 1), call(3, 9, CallEnd::Busy, 0, 0),
             call(4, 11, CallEnd::Completed, 2, 2)};
  s.live = 41;
  s.deleted = 3;
  s.personal = 2;
  HeaderRow h;
  h.number = 77;
  h.type = "P ";
  h.from = "IK2ABC  ";
  h.to = "IW2XYZ  ";
  h.route = "@IW2BSR ";
  h.date = "04/01/27";
  h.time = "11:02";
  h.title = kHostile;
  h.text = "Ciao\r\n" + kHostile + "\r\n";
  h.textKnown = true;
  s.messages = {h};
  s.queues = {{"IW2BSR  ", 2, 1, 0}, {kHostile, 0, 0, 3}};
  s.errLines = {"04/01/27 11:00:00 ERRORE    53 IN RIGA   250 " + kHostile};
  s.logLines = {"04/01/27 11:00:00 " + kHostile};
  s.framesPerHour = std::vector<int>(48, 0);
  // The last of the 48 slots is the hour of now, so these 12 frames belong to 12h.
  s.framesPerHour[47] = 12;
  s.bytesInTotal = 12000;
  s.bytesOutTotal = 900;
  s.lastGoodCall = at(4, 11);
  return s;
}

// With the defaults this is a plain GET on a site that has no token set. The token given here is
// the site's own; what the caller presents goes into auth, cookie or the target.
HttpResponse get(const StatusSnapshot& s, const std::string& target, const std::string& token = {},
                 const std::string& method = "GET", const std::string& auth = {}, const std::string& cookie = {}) {
  return answerRequest(HttpRequest{method, target, auth, cookie}, s, token);
}

// Names are compared with their case, and the first match wins. A missing header comes back as
// empty text, so an expected value also proves that the header is there.
std::string header(const HttpResponse& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return {};
}

// Nothing from the air became markup or a control byte.
void expectInert(const std::string& body) {
  EXPECT_EQ(body.find("<script>alert"), std::string::npos);
  // The page has closing script tags of its own, so the search includes the ESC that follows the
  // tag in kHostile.
  EXPECT_EQ(body.find("</script>\x1b"), std::string::npos);
  for (char c : body) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE(b < 0x20 && c != '\n') << "control byte " << static_cast<int>(b);
    // Stops at the first bad byte, so that a broken page reports one failure and not thousands.
    if (b < 0x20 && c != '\n') return;
  }
}

TEST(StatusSite, TheHomePageShowsEveryPart) {
  const HttpResponse r = get(snapshot(), "/");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
  const std::string& b = r.body;
  for (const char* text : {"KVT <span class=\"air\">IW2XYZ</span>", "/dev/ttyS0:9600,N,8,1", "aperta",
                           "Voce 2: <span class=\"air\">IK2ABC</span> alle 13:05:00", "Nessuna chiamata in corso",
                           "2027-01-04 11:00:00", "riuscita", "fallita", "Attivi 41, cancellati 3",
                           "IW2XYZ</span> 2", "Chiamate al giorno", "Messaggi letti e inviati al giorno",
                           "Byte per chiamata", "Trame ascoltate", "KVT.ERR", "KVT.LOG", "<svg",
                           "<script src=\"/page.js\">"})
    EXPECT_NE(b.find(text), std::string::npos) << text;
  // The last call first.
  EXPECT_LT(b.find("2027-01-04 11:00:00"), b.find("2027-01-01 10:00:00"));
  // The home page shows kHostile in its queues and in both logs, so this covers those places as
  // well.
  expectInert(b);
}

TEST(StatusSite, HostileTextFromTheAirIsShownAsItsGlyphs) {
  const StatusSnapshot s = snapshot();
  // The three HTML documents that show text from the air; 77 is the number of the fixture's only
  // message.
  for (const char* target : {"/", "/messages", "/messages/77"}) {
    const HttpResponse r = get(s, target);
    ASSERT_EQ(r.status, 200) << target;
    expectInert(r.body);
    // ESC is the glyph the screen shows for it, NUL a blank, 0x82 "é",
    // 0xB0 "░", 0xDB "█"; the markup is text.
    EXPECT_NE(r.body.find("&lt;script&gt;alert(1)&lt;/script&gt;\u2190[2J\u2190]0;x\u2022 &quot;&#39;&amp;\u00e9\u2591\u2588"),
              std::string::npos)
        << target;
  }
  const std::string json = get(s, "/api/status").body;
  expectInert(json);
  EXPECT_NE(json.find("\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\u2190[2J"), std::string::npos);
  const std::string metrics = get(s, "/metrics").body;
  // Here the markup stays as it is, since the format is plain text, and expectInert would fail on
  // it. Only the quote gets a backslash, because it would otherwise end the label's value.
  EXPECT_NE(metrics.find("kvt_queued{bbs=\"<script>alert(1)</script>\u2190[2J\u2190]0;x\u2022 \\\"'&"),
            std::string::npos);
}

TEST(StatusSite, TheCallUnderWayIsShownWithItsProgress) {
  StatusSnapshot s = snapshot();
  s.callActive = true;
  s.callBbs = "IW2BSR";
  s.callPhase = "lettura dei messaggi";
  // 65 seconds before now: the page must show them as 1:05, the JSON as the bare number 65.
  s.callStart = s.now - 65;
  s.callTally.messagesRead = 4;
  s.callBytesIn = 5120;
  const std::string b = get(s, "/").body;
  EXPECT_NE(b.find("IW2BSR</span> · lettura dei messaggi · da 1:05"), std::string::npos);
  EXPECT_NE(b.find("letti 4"), std::string::npos);
  EXPECT_NE(b.find("byte ricevuti 5120"), std::string::npos);
  const std::string json = get(s, "/api/status").body;
  EXPECT_NE(json.find("\"call\":{\"bbs\":\"IW2BSR\",\"phase\":\"lettura dei messaggi\""), std::string::npos);
  EXPECT_NE(json.find("\"seconds\":65"), std::string::npos);
}

TEST(StatusSite, MessagesAndOneMessage) {
  const StatusSnapshot s = snapshot();
  const std::string list = get(s, "/messages").body;
  EXPECT_NE(list.find("<a href=\"/messages/77\">77</a>"), std::string::npos);
  EXPECT_NE(list.find("@IW2BSR"), std::string::npos);
  // The slash at the end is deliberate: the target must still lead to message 77.
  const std::string one = get(s, "/messages/77/").body;
  EXPECT_NE(one.find("<pre class=\"air\">Ciao\u266a\u25d9"), std::string::npos);  // CR LF as the screen draws them
  EXPECT_EQ(get(s, "/messages/78").status, 404);
  // 077 is not taken for 77, so a message has a single spelling of its number. 78 is well formed
  // but not in the snapshot, and gives the same status.
  EXPECT_EQ(get(s, "/messages/077").status, 404);
  EXPECT_EQ(get(s, "/messages/x").status, 404);
  EXPECT_EQ(get(s, "/nothing").status, 404);
}

// Each fragment is searched as one piece of text, so the order and spacing of the fields inside it
// are fixed too, not just their names and values.
TEST(StatusSite, TheJsonCarriesTheDocumentedFields) {
  const std::string j = get(snapshot(), "/api/status").body;
  // Literals with no comma between them join into one fragment. The call fragment opens the array
  // with the call of 4 January at 11:00, which proves that the newest comes first.
  for (const char* field :
       {"\"station\":{\"call\":\"IW2XYZ\",\"version\":\"3.1 (900908)\",\"time\":\"2027-01-04 12:30:00\"",
        "\"link_up\":true", "\"next_call\":{\"entry\":2,\"bbs\":\"IK2ABC\",\"time\":\"13:05:00\"}", "\"call\":null",
        "\"last_calls\":[{\"start\":\"2027-01-04 11:00:00\",\"bbs\":\"IW2BSR\",\"seconds\":95,\"outcome\":\"done\","
        "\"messages_sent\":2,\"messages_read\":2,\"files_down\":0,\"files_up\":0,\"bytes_in\":4000,\"bytes_out\":300}",
        "\"base\":{\"live\":41,\"deleted\":3,\"personal\":2}",
        "\"queues\":[{\"bbs\":\"IW2BSR\",\"messages\":2,\"downloads\":1,\"uploads\":0}", "\"errors\":[", "\"log\":[",
        "\"frames_per_hour\":[0,", ",12]",
        "\"totals\":{\"calls_done\":2,\"calls_failed\":1,\"messages_sent\":3,\"messages_read\":5,\"bytes_in\":12000,"
        "\"bytes_out\":900,\"last_good_call\":\"2027-01-04 11:00:00\"}"})
    EXPECT_NE(j.find(field), std::string::npos) << field;
}

// The Completed calls count as done and the Busy one as failed. The age is the time from 11:00 to
// 12:30, 90 minutes or 5400 seconds.
TEST(StatusSite, MetricsInThePrometheusTextFormat) {
  const HttpResponse r = get(snapshot(), "/metrics");
  EXPECT_EQ(r.contentType, "text/plain; version=0.0.4; charset=utf-8");
  for (const char* line : {"# TYPE kvt_calls_total counter\n", "kvt_calls_total{outcome=\"done\"} 2\n",
                           "kvt_calls_total{outcome=\"failed\"} 1\n", "kvt_messages_read_total 5\n",
                           "kvt_messages_sent_total 3\n", "kvt_bytes_total{direction=\"received\"} 12000\n",
                           "kvt_link_up 1\n", "kvt_base_messages{state=\"live\"} 41\n",
                           "kvt_last_good_call_age_seconds 5400\n"})
    EXPECT_NE(r.body.find(line), std::string::npos) << line;
  // Every line is a comment or "name{labels} value".
  size_t from = 0;
  for (size_t end; (end = r.body.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string l = r.body.substr(from, end - from);
    if (l.rfind("# ", 0) == 0) continue;
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    EXPECT_EQ(l.rfind("kvt_", 0), 0u) << l;
    EXPECT_NE(l.rfind(' '), std::string::npos) << l;
  }
}

TEST(StatusSite, OnlyGetAndHead) {
  const StatusSnapshot s = snapshot();
  EXPECT_EQ(get(s, "/", {}, "HEAD").status, 200);
  // The lower-case get belongs in the list: method names are case-sensitive, so it is refused like
  // any other method.
  for (const char* m : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "CONNECT", "get"}) {
    const HttpResponse r = get(s, "/", {}, m);
    EXPECT_EQ(r.status, 405) << m;
    EXPECT_EQ(header(r, "Allow"), "GET, HEAD");
  }
}

TEST(StatusSite, WithATokenEveryRequestCarriesIt) {
  const StatusSnapshot s = snapshot();
  const HttpResponse none = get(s, "/", kToken);
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.body, "401 Unauthorized\n");  // and nothing else
  EXPECT_EQ(get(s, "/metrics", kToken).status, 401);
  // The token is checked before the method: without it a POST learns only 401, and with it, two
  // lines below, the same POST gets 405.
  EXPECT_EQ(get(s, "/", kToken, "POST").status, 401);
  EXPECT_EQ(get(s, "/", kToken, "GET", "Bearer " + kToken).status, 200);
  EXPECT_EQ(get(s, "/", kToken, "POST", "Bearer " + kToken).status, 405);
  EXPECT_EQ(get(s, "/", kToken, "GET", {}, "kvt_token=" + kToken).status, 200);
  EXPECT_EQ(get(s, "/", kToken, "GET", "Bearer wrong").status, 401);

  // The browser's first visit: a cookie, and the token leaves the address.
  const HttpResponse first = get(s, "/messages?token=" + kToken + "&x=1", kToken);
  EXPECT_EQ(first.status, 303);
  // Only the token leaves the query; x=1 must survive, or the redirect would open a different view
  // from the one asked for.
  EXPECT_EQ(header(first, "Location"), "/messages?x=1");
  EXPECT_EQ(header(first, "Set-Cookie"), "kvt_token=" + kToken + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=31536000");
  // This wrong token has 16 characters like the right one, so its length alone cannot be what
  // refuses it.
  EXPECT_EQ(get(s, "/?token=nottherightone00", kToken).status, 401);
  // The path would be read as a host name if it were sent back, so the redirect falls back to the
  // root.
  EXPECT_EQ(header(get(s, "//elsewhere.example?token=" + kToken, kToken), "Location"), "/");
  // Both spellings of the key must go, the escaped one included, and with nothing left there is no
  // question mark either.
  EXPECT_EQ(header(get(s, "/?tok%65n=" + kToken + "&token=" + kToken, kToken), "Location"), "/");
}

TEST(StatusSite, BrokenTargetsAndAStationStillStarting) {
  const StatusSnapshot s = snapshot();
  // None of these may reach the router: no leading slash, an escape cut short or not hexadecimal,
  // an encoded NUL, an encoded slash, a raw control byte.
  for (const char* t : {"", "*", "http://x/", "/%", "/%zz", "/a%00b", "/messages%2F77", "/\x01"})
    EXPECT_EQ(get(s, t).status, 400) << t;
  // A default snapshot has ready false, so the open site answers 503. With a token set, the
  // refusal must come first and say nothing of the station's state.
  StatusSnapshot early;
  EXPECT_EQ(get(early, "/").status, 503);
  EXPECT_EQ(get(early, "/", kToken).status, 401);
}

TEST(StatusSite, EveryAnswerForbidsScriptsOfItsOwnAndCaching) {
  // A page, a refusal and an unknown path: three different branches, all of which must end in the
  // common headers.
  for (const HttpResponse& r : {get(snapshot(), "/"), get(snapshot(), "/", kToken), get(snapshot(), "/x")}) {
    EXPECT_NE(header(r, "Content-Security-Policy").find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(header(r, "Cache-Control"), "no-store");
  }
}

TEST(Plots, CallsPerDayCountDoneAndFailedOnTheirDays) {
  StatusSnapshot s = snapshot();
  // With the fixture's call at 11:00 these two make three on 4 January: two done and one failed.
  // The other days keep one call each.
  s.calls.push_back(call(4, 12, CallEnd::Completed, 0, 0));
  s.calls.push_back(call(4, 12, CallEnd::Busy, 0, 0));
  const std::string svg = callsPerDayPlot(s);
  EXPECT_NE(svg.find("<title>04/01 riuscite: 2</title>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<title>04/01 fallite: 1</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>03/01 fallite: 1</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>01/01 riuscite: 1</title>"), std::string::npos);
  // A call older than 30 days is not drawn.
  s.calls = {call(1, 10, CallEnd::Completed, 0, 0)};
  // Now moves to 13 February, so the call of 1 January is 43 days old. The search for any rect
  // relies on the plot using that element for its bars alone.
  s.now += 40 * 86400;
  EXPECT_EQ(callsPerDayPlot(s).find("<rect"), std::string::npos);
}

TEST(Plots, FramesPerHourEndAtTheCurrentHour) {
  // Now is 12:30, so the last slot must be labelled 12h. A plot shifted by one hour would put the
  // 12 frames under another label.
  const std::string svg = framesPerHourPlot(snapshot());
  EXPECT_NE(svg.find("<title>12h trame: 12</title>"), std::string::npos) << svg;
}

}  // namespace
}  // namespace kvt
