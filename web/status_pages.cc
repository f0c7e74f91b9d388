/*
 * Renders one status snapshot as HTML pages, JSON, metrics text, and the script that refreshes the
 * home page. The public functions read nothing but the snapshot and the constants, and build their
 * answer in one string, sharing small helpers for rows, cells and totals. Text goes through one of
 * two families of escapers, air... for bytes such as call signs, message headers and log lines,
 * and own... for the program's own words; a new field needs the right one. Calls are read from the
 * end of the snapshot's list, so the latest appended come first.
 */
#include "web/status_pages.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "web/html_text.h"
#include "web/plots.h"

namespace kvt {
namespace {

// Sent inside each page by head, so no second request is needed for it. The class names are shared
// with the markup below and with barChart, which uses "key" for the colour squares of its legend;
// rename them in both places.
constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:0 auto;max-width:60em;padding:0.5em;color:#222;background:#fafafa}"
    "h1{font-size:1.4em}h2{font-size:1.1em;margin:1em 0 0.3em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;width:100%;font-size:0.9em}td,th{padding:2px 6px;text-align:left;"
    "border-bottom:1px solid #e4e4e4}td.n,th.n{text-align:right}"
    "pre{background:#222;color:#ddd;padding:0.5em;overflow-x:auto;font-size:0.85em;white-space:pre-wrap}"
    ".air{font-family:monospace}.done{color:#186}.failed{color:#b22}"
    "figure{margin:0.5em 0}figcaption{font-size:0.9em}svg{width:100%;height:10em;background:#fff}"
    "svg text{font-size:11px;fill:#444}.key{display:inline-block;width:0.8em;height:0.8em;margin:0 0.2em 0 0.6em}"
    "dl{display:grid;grid-template-columns:max-content auto;gap:0.2em 1em}dd{margin:0}"
    "@media(min-width:50em){.plots{display:grid;grid-template-columns:1fr 1fr;gap:0 1em}}";

// Leaves body and html open: each page function must close them at its end. The title is the
// program's own text, the call sign goes through airHtml.
std::string head(const StatusSnapshot& s, const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"it\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         ownHtml(title) + " - KVT " + airHtml(s.myCall) + "</title><style>" + kStyle + "</style></head><body>\n";
}

std::string nav() {
  return "<nav><a href=\"/\">Stato</a> · <a href=\"/messages\">Messaggi</a> · <a href=\"/api/status\">JSON</a> · "
         "<a href=\"/metrics\">Metriche</a></nav>\n";
}

// Minutes and seconds, with no hours: 3725 gives "62:05". A negative span, as after the clock was
// set back, shows as "0:00".
std::string duration(int64_t seconds) {
  char buf[32];
  if (seconds < 0) seconds = 0;
  std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return buf;
}

std::string bytesText(uint64_t n) { return std::to_string(n); }

// The span is added after the escaping, so the tags stay markup while the bytes inside are shown
// as text.
std::string air(std::string_view bytes) { return "<span class=\"air\">" + airHtml(bytes) + "</span>"; }

// The line ends work as such because the block is a pre. An empty list gets a word of its own, so
// the box is not taken for a page that failed to load.
std::string lines(const std::vector<std::string>& ls) {
  std::string out = "<pre class=\"air\">";
  for (const std::string& l : ls) out += airHtml(l) + "\n";
  if (ls.empty()) out += "(vuoto)\n";
  return out + "</pre>";
}

// Sums over the calls of the snapshot, kept in 64 bits for the message and file counts. Bytes are
// not here: the JSON and the metrics take them from the snapshot's own totals.
struct Totals {
  int done = 0, failed = 0;
  uint64_t sent = 0, read = 0, down = 0, up = 0;
};

// Goes through the whole list, not just the kListedCalls that the page shows, so the totals can
// exceed the sum of the rows listed.
Totals totalsOf(const StatusSnapshot& s) {
  Totals t;
  for (const CallSummary& c : s.calls) {
    (callDone(c.end) ? t.done : t.failed) += 1;
    t.sent += static_cast<uint64_t>(c.messagesSent);
    t.read += static_cast<uint64_t>(c.messagesRead);
    t.down += static_cast<uint64_t>(c.filesDown);
    t.up += static_cast<uint64_t>(c.filesUp);
  }
  return t;
}

// Nine cells, in the order of the headings in homePage; a column added here needs a heading there
// and a wider colspan in the row for an empty list.
std::string callRow(const CallSummary& c) {
  const char* cls = callDone(c.end) ? "done" : "failed";
  return "<tr><td>" + stampText(c.start) + "</td><td>" + air(c.bbs) + "</td><td class=\"n\">" + duration(wholeSeconds(c)) +
         "</td><td class=\"" + cls + "\">" + (callDone(c.end) ? "riuscita" : "fallita") +
         "</td><td class=\"n\">" + std::to_string(c.messagesSent) + "</td><td class=\"n\">" +
         std::to_string(c.messagesRead) + "</td><td class=\"n\">" + std::to_string(c.filesDown) + "/" +
         std::to_string(c.filesUp) + "</td><td class=\"n\">" + bytesText(countOf(c.bytesIn)) + "</td><td class=\"n\">" +
         bytesText(countOf(c.bytesOut)) + "</td></tr>\n";
}

// The outcome is the name of the call's end, where the table row tells done from failed only. Text
// values bring their own quotes from ownJson and airJson, so none are added around them.
std::string callJson(const CallSummary& c) {
  return "{\"start\":" + ownJson(stampText(c.start)) + ",\"bbs\":" + airJson(c.bbs) +
         ",\"seconds\":" + std::to_string(wholeSeconds(c)) + ",\"outcome\":" + ownJson(outcomeName(c.end)) +
         ",\"messages_sent\":" + std::to_string(c.messagesSent) +
         ",\"messages_read\":" + std::to_string(c.messagesRead) +
         ",\"files_down\":" + std::to_string(c.filesDown) + ",\"files_up\":" + std::to_string(c.filesUp) +
         ",\"bytes_in\":" + std::to_string(c.bytesIn) + ",\"bytes_out\":" + std::to_string(c.bytesOut) + "}";
}

std::string linesJson(const std::vector<std::string>& ls) {
  std::string out = "[";
  // The comma goes before every element but the first, so an empty list gives "[]" and there is
  // none at the end.
  for (size_t i = 0; i < ls.size(); ++i) out += (i ? "," : "") + airJson(ls[i]);
  return out + "]";
}

// Seven cells for both the list and the single message, without the tr, which the callers add.
// Both write the same seven headings, so a change of columns touches three places. Date and time
// share one cell.
std::string headerCells(const HeaderRow& h) {
  return "<td class=\"n\"><a href=\"/messages/" + std::to_string(h.number) + "\">" + std::to_string(h.number) +
         "</a></td><td>" + air(trimRight(h.type)) + "</td><td>" + air(trimRight(h.from)) + "</td><td>" +
         air(trimRight(h.to)) + "</td><td>" + air(trimRight(h.route)) + "</td><td>" + air(trimRight(h.date)) + " " +
         air(trimRight(h.time)) + "</td><td>" + air(trimRight(h.title)) + "</td>";
}

}  // namespace

// Year first and with fixed widths, as in "2031-04-05 06:07:08", so that sorting the text sorts
// the times. The page and the JSON both use it. No time zone is written.
std::string stampText(int64_t wallSeconds) {
  const WallTime w = wallTimeOf(wallSeconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", w.year, w.month, w.day, w.hour, w.minute, w.second);
  return buf;
}

std::string homePage(const StatusSnapshot& s) {
  std::string out = head(s, "Stato");
  // Everything that should be refreshed must be inside this element: the script finds it by the id
  // "page" and replaces it whole.
  out += "<main id=\"page\">\n<h1>KVT " + air(s.myCall) + "</h1>\n" + nav();
  out += "<p id=\"clock\">" + ownHtml(s.version) + " · " + stampText(s.now) + "</p>\n";

  out += "<section id=\"station\"><h2>Porta</h2><dl><dt>Indirizzo</dt><dd>" + air(s.port) +
         "</dd><dt>Stato</dt><dd id=\"link\">" + ownHtml(s.linkState) + "</dd></dl></section>\n";

  out += "<section id=\"next\"><h2>Prossima chiamata</h2><p>";
  // An empty nextTime means that no call is due; the entry and its BBS are still named, so the
  // operator sees which one is waiting.
  if (s.nextTime.empty()) {
    out += "Nessuna chiamata prevista nelle sue ore (voce " + std::to_string(s.nextEntry) + ", " + air(s.nextBbs) +
           ")";
  } else {
    out += "Voce " + std::to_string(s.nextEntry) + ": " + air(s.nextBbs) + " alle " + ownHtml(s.nextTime);
  }
  out += "</p></section>\n";

  out += "<section id=\"current\"><h2>Chiamata in corso</h2>";
  // The other call fields are read only while a call is active; otherwise a sentence takes their
  // place.
  if (s.callActive) {
    // The elapsed time is measured to the snapshot's now, not to the moment of sending, so it
    // agrees with the clock at the top of the page.
    out += "<p>" + air(s.callBbs) + " · " + ownHtml(s.callPhase) + " · da " + duration(s.now - s.callStart) +
           "</p><p>Messaggi inviati " + std::to_string(s.callTally.messagesSent) + ", letti " +
           std::to_string(s.callTally.messagesRead) + "; file ricevuti " + std::to_string(s.callTally.filesDown) +
           ", inviati " + std::to_string(s.callTally.filesUp) + "; byte ricevuti " + bytesText(s.callBytesIn) +
           ", inviati " + bytesText(s.callBytesOut) + "</p>";
  } else {
    out += "<p>Nessuna chiamata in corso</p>";
  }
  out += "</section>\n";

  // The plots get the whole snapshot and choose their own range, so the limit on listed calls does
  // not apply to them.
  out += "<section id=\"plots\" class=\"plots\">" + callsPerDayPlot(s) + messagesPerDayPlot(s) + bytesPerCallPlot(s) +
         framesPerHourPlot(s) + "</section>\n";

  out += "<section id=\"calls\"><h2>Ultime chiamate</h2><table><tr><th>Inizio</th><th>BBS</th><th class=\"n\">"
         "Durata</th><th>Esito</th><th class=\"n\">Inviati</th><th class=\"n\">Letti</th><th class=\"n\">File "
         "giù/su</th><th class=\"n\">Byte ric.</th><th class=\"n\">Byte inv.</th></tr>\n";
  const size_t shown = std::min(s.calls.size(), kListedCalls);
  // Walks back from the end of the list: with 3 calls the indexes are 2, 1, 0. As shown is no more
  // than the size, the unsigned subtraction cannot wrap, and an empty list skips the loop.
  for (size_t i = 0; i < shown; ++i) out += callRow(s.calls[s.calls.size() - 1 - i]);
  if (s.calls.empty()) out += "<tr><td colspan=\"9\">Nessuna chiamata registrata</td></tr>\n";
  out += "</table></section>\n";

  out += "<section id=\"base\"><h2>Archivio messaggi</h2><p>Attivi " + std::to_string(s.live) + ", cancellati " +
         std::to_string(s.deleted) + ", personali per " + air(s.myCall) + " " + std::to_string(s.personal) +
         "</p></section>\n";

  out += "<section id=\"queues\"><h2>Code per BBS</h2><table><tr><th>BBS</th><th class=\"n\">Messaggi (MF)</th>"
         "<th class=\"n\">Download (DF)</th><th class=\"n\">Upload (UF)</th></tr>\n";
  // One row per BBS, in the snapshot's order; without queues the headings stand alone.
  for (const QueueCounts& q : s.queues)
    out += "<tr><td>" + air(trimRight(q.bbs)) + "</td><td class=\"n\">" + std::to_string(q.messages) +
           "</td><td class=\"n\">" + std::to_string(q.downloads) + "</td><td class=\"n\">" +
           std::to_string(q.uploads) + "</td></tr>\n";
  out += "</table></section>\n";

  out += "<section id=\"err\"><h2>KVT.ERR</h2>" + lines(s.errLines) + "</section>\n";
  out += "<section id=\"log\"><h2>KVT.LOG</h2>" + lines(s.logLines) + "</section>\n";
  // Kept outside main, so the swap does not replace the script element and the timer already
  // running goes on.
  out += "</main>\n<script src=\"/page.js\"></script>\n</body></html>\n";
  return out;
}

// Lists the headers of all messages in the snapshot, each number linked to its page. It does not
// load the script, so the list stays as it was until the reader loads it again.
std::string messagesPage(const StatusSnapshot& s) {
  std::string out = head(s, "Messaggi");
  out += "<main id=\"page\">\n<h1>Messaggi</h1>\n" + nav();
  out += "<table><tr><th class=\"n\">N.</th><th>Tipo</th><th>Da</th><th>A</th><th>Via</th><th>Data</th>"
         "<th>Titolo</th></tr>\n";
  for (const HeaderRow& h : s.messages) out += "<tr>" + headerCells(h) + "</tr>\n";
  if (s.messages.empty()) out += "<tr><td colspan=\"7\">Nessun messaggio</td></tr>\n";
  out += "</table>\n</main></body></html>\n";
  return out;
}

std::string messagePage(const StatusSnapshot& s, int number) {
  const auto it = std::find_if(s.messages.begin(), s.messages.end(), [&](const HeaderRow& h) { return h.number == number; });
  // An empty string tells the caller that the snapshot has no message with this number; a page
  // that is found is never empty. A number valid for routeOf can therefore still end here.
  if (it == s.messages.end()) return {};
  std::string out = head(s, "Messaggio " + std::to_string(number));
  out += "<main id=\"page\">\n<h1>Messaggio " + std::to_string(number) + "</h1>\n" + nav();
  out += "<table><tr><th class=\"n\">N.</th><th>Tipo</th><th>Da</th><th>A</th><th>Via</th><th>Data</th>"
         "<th>Titolo</th></tr>\n<tr>" +
         headerCells(*it) + "</tr></table>\n";
  // A header can be known while its text is not: the page then shows the header and says so, which
  // keeps it apart from a message whose text is empty.
  out += it->textKnown ? "<pre class=\"air\">" + airHtml(it->text) + "</pre>" : "<p>Testo non leggibile</p>";
  out += "\n</main></body></html>\n";
  return out;
}

// Built by hand as one object, so commas and braces are spread over the pieces: each block after
// the first begins with its own comma. Keys stay present when there is nothing to tell, with null
// or an empty list as value, so a reader need not test for them.
std::string statusJson(const StatusSnapshot& s) {
  const Totals t = totalsOf(s);
  std::string out = "{\"station\":{\"call\":" + airJson(s.myCall) + ",\"version\":" + ownJson(s.version) +
                    ",\"time\":" + ownJson(stampText(s.now)) + ",\"port\":" + airJson(s.port) +
                    ",\"link_up\":" + (s.linkUp ? "true" : "false") + ",\"link_state\":" + ownJson(s.linkState) + "}";
  // The time is null, not an empty string, when no call is due; entry and bbs are given in both
  // cases.
  out += ",\"next_call\":{\"entry\":" + std::to_string(s.nextEntry) + ",\"bbs\":" + airJson(s.nextBbs) +
         ",\"time\":" + (s.nextTime.empty() ? std::string("null") : ownJson(s.nextTime)) + "}";
  if (s.callActive) {
    out += ",\"call\":{\"bbs\":" + airJson(s.callBbs) + ",\"phase\":" + ownJson(s.callPhase) +
           ",\"start\":" + ownJson(stampText(s.callStart)) + ",\"seconds\":" + std::to_string(s.now - s.callStart) +
           ",\"messages_sent\":" + std::to_string(s.callTally.messagesSent) +
           ",\"messages_read\":" + std::to_string(s.callTally.messagesRead) +
           ",\"files_down\":" + std::to_string(s.callTally.filesDown) +
           ",\"files_up\":" + std::to_string(s.callTally.filesUp) + ",\"bytes_in\":" + std::to_string(s.callBytesIn) +
           ",\"bytes_out\":" + std::to_string(s.callBytesOut) + "}";
  } else {
    out += ",\"call\":null";
  }
  out += ",\"last_calls\":[";
  // The same limit and order as the table in homePage, so both show the same calls.
  const size_t shown = std::min(s.calls.size(), kListedCalls);
  for (size_t i = 0; i < shown; ++i) out += (i ? "," : "") + callJson(s.calls[s.calls.size() - 1 - i]);
  out += "],\"base\":{\"live\":" + std::to_string(s.live) + ",\"deleted\":" + std::to_string(s.deleted) +
         ",\"personal\":" + std::to_string(s.personal) + "},\"queues\":[";
  for (size_t i = 0; i < s.queues.size(); ++i) {
    const QueueCounts& q = s.queues[i];
    // The std::string is needed here: what follows is a literal, and two char pointers cannot be
    // added. In the loops where a string follows, the bare choice is enough.
    out += std::string(i ? "," : "") + "{\"bbs\":" + airJson(trimRight(q.bbs)) +
           ",\"messages\":" + std::to_string(q.messages) + ",\"downloads\":" + std::to_string(q.downloads) +
           ",\"uploads\":" + std::to_string(q.uploads) + "}";
  }
  out += "],\"errors\":" + linesJson(s.errLines) + ",\"log\":" + linesJson(s.logLines) + ",\"frames_per_hour\":[";
  for (size_t i = 0; i < s.framesPerHour.size(); ++i) out += (i ? "," : "") + std::to_string(s.framesPerHour[i]);
  // Calls and messages come from totalsOf, bytes from the snapshot. A lastGoodCall of 0 means none
  // yet and becomes null instead of a date in 1970.
  out += "],\"totals\":{\"calls_done\":" + std::to_string(t.done) + ",\"calls_failed\":" + std::to_string(t.failed) +
         ",\"messages_sent\":" + std::to_string(t.sent) + ",\"messages_read\":" + std::to_string(t.read) +
         ",\"bytes_in\":" + std::to_string(s.bytesInTotal) + ",\"bytes_out\":" + std::to_string(s.bytesOutTotal) +
         ",\"last_good_call\":" + (s.lastGoodCall ? ownJson(stampText(s.lastGoodCall)) : std::string("null")) + "}}\n";
  return out;
}

// Writes each metric as a HELP line, a TYPE line and then its samples, one to a line. Names and
// labels are what dashboards and alarms refer to, so renaming one breaks them without an error
// here.
std::string metricsText(const StatusSnapshot& s) {
  const Totals t = totalsOf(s);
  std::string out;
  // Appends to out through its reference, so it must run right before the samples of its name, and
  // once for each name even when several labels follow.
  auto metric = [&](const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  };
  metric("kvt_calls_total", "counter", "Calls in the call history, by outcome.");
  // Both outcomes are written even at 0, so the series exist before the first failure and a rise
  // from 0 can be seen.
  out += "kvt_calls_total{outcome=\"done\"} " + std::to_string(t.done) + "\n";
  out += "kvt_calls_total{outcome=\"failed\"} " + std::to_string(t.failed) + "\n";
  metric("kvt_messages_read_total", "counter", "Messages read from BBSs and stored whole.");
  out += "kvt_messages_read_total " + std::to_string(t.read) + "\n";
  metric("kvt_messages_sent_total", "counter", "Messages delivered to BBSs.");
  out += "kvt_messages_sent_total " + std::to_string(t.sent) + "\n";
  metric("kvt_files_total", "counter", "Files moved, by direction.");
  out += "kvt_files_total{direction=\"down\"} " + std::to_string(t.down) + "\n";
  out += "kvt_files_total{direction=\"up\"} " + std::to_string(t.up) + "\n";
  metric("kvt_bytes_total", "counter", "Bytes to and from the TNC during calls, by direction.");
  out += "kvt_bytes_total{direction=\"received\"} " + std::to_string(s.bytesInTotal) + "\n";
  out += "kvt_bytes_total{direction=\"sent\"} " + std::to_string(s.bytesOutTotal) + "\n";
  metric("kvt_link_up", "gauge", "1 while the port to the TNC is open.");
  out += std::string("kvt_link_up ") + (s.linkUp ? "1" : "0") + "\n";
  metric("kvt_call_active", "gauge", "1 while a call is under way.");
  out += std::string("kvt_call_active ") + (s.callActive ? "1" : "0") + "\n";
  metric("kvt_base_messages", "gauge", "Messages in the base, by state.");
  out += "kvt_base_messages{state=\"live\"} " + std::to_string(s.live) + "\n";
  out += "kvt_base_messages{state=\"deleted\"} " + std::to_string(s.deleted) + "\n";
  out += "kvt_base_messages{state=\"personal\"} " + std::to_string(s.personal) + "\n";
  metric("kvt_queued", "gauge", "Items waiting in the queues of each BBS, by kind.");
  for (const QueueCounts& q : s.queues) {
    // The label comes back with its quotes, unlike the fixed labels, which have them in the
    // literal. It is made once and used for the three kinds.
    const std::string bbs = airLabel(trimRight(q.bbs));
    out += "kvt_queued{bbs=" + bbs + ",kind=\"messages\"} " + std::to_string(q.messages) + "\n";
    out += "kvt_queued{bbs=" + bbs + ",kind=\"downloads\"} " + std::to_string(q.downloads) + "\n";
    out += "kvt_queued{bbs=" + bbs + ",kind=\"uploads\"} " + std::to_string(q.uploads) + "\n";
  }
  // Left out altogether until a call has succeeded: with 0 as the start, the age would be counted
  // from 1970 and look like a station silent for decades.
  if (s.lastGoodCall != 0) {
    metric("kvt_last_good_call_age_seconds", "gauge", "Seconds since the start of the last call that was done.");
    // A start later than now, as after the clock was set back, gives 0 and not a negative age. The
    // type is spelled out because 0 is an int and std::max needs both sides alike.
    out += "kvt_last_good_call_age_seconds " + std::to_string(std::max<int64_t>(0, s.now - s.lastGoodCall)) + "\n";
  }
  return out;
}

std::string pageScript() {
  // The next timer is set when a fetch has ended, so slow answers do not pile up as with a fixed
  // interval. The catch stands before the last step, so a failed fetch leaves the old page in
  // place and is tried again. Only the path is fetched, without a query; the cookie goes along
  // through the same-origin credentials. The timers want milliseconds, hence the factor 1000.
  return "// Fetches the page again every " + std::to_string(kPageRefreshSeconds) +
         " s and swaps its main part: the page stays where it was scrolled.\n"
         "(function(){\n"
         "  function refresh(){\n"
         "    fetch(location.pathname,{credentials:'same-origin',cache:'no-store'})\n"
         "      .then(function(r){if(!r.ok)throw r.status;return r.text();})\n"
         "      .then(function(t){\n"
         "        var d=new DOMParser().parseFromString(t,'text/html');\n"
         "        var fresh=d.getElementById('page'),old=document.getElementById('page');\n"
         "        if(fresh&&old)old.replaceWith(fresh);\n"
         "      }).catch(function(){})\n"
         "      .then(function(){setTimeout(refresh," +
         std::to_string(kPageRefreshSeconds * 1000) +
         ");});\n"
         "  }\n"
         "  setTimeout(refresh," +
         std::to_string(kPageRefreshSeconds * 1000) +
         ");\n"
         "})();\n";
}

}  // namespace kvt
