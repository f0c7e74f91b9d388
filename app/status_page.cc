/*
 * Keeps a call history and a snapshot of the station, and answers page requests from that
 * snapshot. At start-up openStatusPage loads the past calls, then checks the "W" line and ties the
 * server to the station's waiter. After that updateStatusPage is run once per pass: watchCall
 * first, so that the quick parts already see a call that has just begun or ended, and the file
 * reads last, since an ended call asks for them. The request handler reads no files itself; it
 * sets a flag in the shared StatusPage, which a later pass acts on.
 */
#include "app/status_page.h"

#include <algorithm>
#include <memory>

#include "app/startup.h"
#include "app/station.h"
#include "core/call_history.h"
#include "core/error_places.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "store/pending_lists.h"
#include "web/html_text.h"
#include "web/status_site.h"

namespace kvt {
namespace {

// Strips spaces and tabs only, at both ends. The result is a copy, so it may outlive the text the
// view points to.
std::string trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return std::string(t);
}

int64_t wallNow(const Station& s) { return wallSeconds(s.io.clock.now()); }

// The lines of a text file, the last `keep` of them; none when it cannot
// be read.
std::vector<std::string> lastLines(Files& files, const char* name, size_t keep) {
  std::vector<std::string> out;
  if (!files.exists(name)) return out;
  std::unique_ptr<TextReader> in;
  if (files.openText(name, in) != kOk) return out;
  while (!in->atEnd()) {
    out.push_back(in->nextLine());
    // At most keep + 1 lines are held at a time, however long the file: with keep 12, the 13th
    // line pushes out the first.
    if (out.size() > keep) out.erase(out.begin());
  }
  return out;
}

// Counts the lines that hold more than spaces and tabs. A file that is absent or cannot be opened
// counts as 0, the same as an empty queue.
int countLines(Files& files, const std::string& name) {
  if (!files.exists(name)) return 0;
  std::unique_ptr<TextReader> in;
  if (files.openText(name, in) != kOk) return 0;
  int n = 0;
  while (!in->atEnd()) {
    if (!trimmed(in->nextLine()).empty()) ++n;
  }
  return n;
}

void readQueues(Station& station, StatusSnapshot& s) {
  s.queues.clear();
  std::vector<std::string> seen;
  for (const ScheduleEntry& e : station.schedule.entries) {
    const std::string bbs = trimmed(e.bbsCall);
    // Several schedule entries may name the same BBS; its queues are listed once, at the first
    // entry that has it. Entries with a blank call are passed over.
    if (bbs.empty() || std::find(seen.begin(), seen.end(), bbs) != seen.end()) continue;
    seen.push_back(bbs);
    Files& f = station.io.files;
    s.queues.push_back(QueueCounts{e.bbsCall, countLines(f, listFileName("MF", e.bbsCall)),
                                   countLines(f, listFileName("DF", e.bbsCall)),
                                   countLines(f, listFileName("UF", e.bbsCall))});
  }
}

// The base's counts and its newest live messages, read through an index
// handle of our own (never while a call's registration holds the index).
void readBase(Station& station, StatusSnapshot& s) {
  Files& files = station.io.files;
  std::unique_ptr<RecordFile> index;
  // On this return and the next the snapshot keeps its earlier figures: they are replaced only at
  // the end, all together.
  if (!files.exists(kIndexName) || files.openRecords(kIndexName, index) != kOk) return;
  ControlRecord control;
  if (readControl(*index, control) != kOk) {
    index->close();
    return;
  }
  bool damaged = false;
  const int last = highestNumber(files, control, damaged);
  const std::string me = trimmed(station.config.myCall);
  int live = 0, deleted = 0, personal = 0;
  std::vector<HeaderRow> newest;
  MessageHeader h;
  // Runs from the highest number down, so the rows come out newest first. It goes on after
  // kShownMessages rows are filled, because the counts take in the older messages too.
  for (int n = last; n >= 2; --n) {
    if (readHeader(*index, n, h) != kOk) break;
    if (lastNumberOf(h) == 0) continue;  // never written
    if (isDeleted(h)) {
      ++deleted;
      continue;
    }
    ++live;
    const bool mine = !me.empty() && upperCase(trimmed(h.to)) == upperCase(me);
    if (mine) ++personal;
    if (newest.size() < kShownMessages) {
      HeaderRow row{n, h.type, h.from, h.to, h.atBbs, h.date, h.time, h.title, h.size, mine, {}, false};
      std::unique_ptr<TextReader> text;
      // A message whose text file is absent or cannot be opened still gets its row; textKnown
      // stays false, which tells it from an empty text.
      if (files.exists(messageFileName(n)) && files.openText(messageFileName(n), text) == kOk) {
        row.text = text->content().substr(0, kShownTextBytes);
        row.textKnown = true;
      }
      newest.push_back(std::move(row));
    }
  }
  index->close();
  s.live = live;
  s.deleted = deleted;
  s.personal = personal;
  s.messages = std::move(newest);
}

void readSlowParts(Station& station) {
  StatusPage& page = station.page;
  StatusSnapshot& s = page.snapshot;
  // Stamped before the reads and whatever they give, so a missing file is not tried again at every
  // pass.
  page.slowAt = station.io.clock.monotonic();
  page.slowDue = false;
  page.asked = false;
  s.errLines = lastLines(station.io.files, "KVT.ERR", kShownLogLines);
  s.logLines = lastLines(station.io.files, "KVT.LOG", kShownLogLines);
  readQueues(station, s);
  // While the message base is open its counts and messages stay as last read; the logs and queues
  // are refreshed all the same.
  if (!station.messageBase.isOpen()) readBase(station, s);
}

// Frames heard since the last pass go to the current hour; the hours that
// passed meanwhile shift in empty.
void countFrames(Station& station) {
  StatusPage& page = station.page;
  std::vector<int>& hours = page.snapshot.framesPerHour;
  if (hours.size() != kFrameHours) hours.assign(kFrameHours, 0);
  const int64_t hour = wallNow(station) / 3600;
  // Zero means no hour has been noted yet: the first pass takes the present one, so nothing
  // shifts.
  if (page.frameHour == 0) page.frameHour = hour;
  const int64_t passed = hour - page.frameHour;
  if (passed < 0 || passed >= static_cast<int64_t>(kFrameHours)) {
    // The clock was set back, or two days went by: start again.
    if (passed != 0) hours.assign(kFrameHours, 0);
  } else if (passed > 0) {
    // The last element is the current hour. From hour 100 to 103, passed is 3: the three oldest
    // counts go and three zeros are added at the end.
    hours.erase(hours.begin(), hours.begin() + passed);
    hours.resize(kFrameHours, 0);
  }
  page.frameHour = hour;
  const uint64_t heard = station.traffic.framesHeard;
  // A counter lower than at the last pass adds nothing and only sets the new starting point. The
  // cap of 1048576 keeps the difference within an int.
  if (heard >= page.framesSeen) hours.back() += static_cast<int>(std::min<uint64_t>(heard - page.framesSeen, 1u << 20));
  page.framesSeen = heard;
}

void addToTotals(StatusSnapshot& s, const CallSummary& c) {
  s.bytesInTotal += countOf(c.bytesIn);
  s.bytesOutTotal += countOf(c.bytesOut);
  // Taking the later start makes the result independent of the order in which calls are added.
  if (callDone(c.end)) s.lastGoodCall = std::max(s.lastGoodCall, c.start);
}

// A call's start and end, seen from one pass to the next.
void watchCall(Station& station) {
  StatusPage& page = station.page;
  CallWatch& w = page.watch;
  const bool active = station.call.active();
  if (active && !w.active) {
    w.active = true;
    w.start = wallNow(station);
    w.startMono = station.io.clock.monotonic();
    w.bbs = station.schedule.entryCount > 0 ? trimmed(station.schedule.current().bbsCall) : std::string();
    w.bytesIn = station.reader.bytesReceived();
    w.bytesOut = station.wire.bytesSent();
  } else if (!active && w.active) {
    w.active = false;
    CallSummary c;
    // The call's own record, as it filled it for its KVT.LOG line.
    c = station.call.summary();
    // The watch's own start and BBS fill in what the call's summary left blank.
    if (c.start == 0) c.start = w.start;
    c.bbs = trimmed(c.bbs).empty() ? w.bbs : trimmed(c.bbs);
    appendHistory(station.io.files, station.journal, c);
    StatusSnapshot& s = page.snapshot;
    // Must come before the move below, which empties c. Calls dropped from the list later remain
    // in the totals.
    addToTotals(s, c);
    s.calls.push_back(std::move(c));
    if (s.calls.size() > kHistoryKept) s.calls.erase(s.calls.begin());
    page.slowDue = true;
  }
}

void fillQuickParts(Station& station) {
  StatusPage& page = station.page;
  StatusSnapshot& s = page.snapshot;
  s.ready = true;
  s.now = wallNow(station);
  s.version = station.version;
  s.myCall = trimmed(station.config.myCall);
  s.port = trimmed(station.config.portAddress);
  s.linkUp = station.io.link.isOpen();
  s.linkState = !s.linkUp ? "chiusa" : station.tnc.tncInitialised ? "aperta, TNC pronto" : "aperta, TNC in preparazione";
  s.nextEntry = station.nextCall.nextCallEntry;
  const int e = station.nextCall.nextCallEntry;
  // Entries are numbered from 1, the vector from 0: entry 3 is entries[2]. A number outside the
  // schedule gives an empty name.
  s.nextBbs = e >= 1 && e <= static_cast<int>(station.schedule.entries.size())
                  ? trimmed(station.schedule.entries[static_cast<size_t>(e - 1)].bbsCall)
                  : std::string();
  s.nextTime = station.nextCall.nextCallTime;
  const CallWatch& w = page.watch;
  s.callActive = w.active;
  if (w.active) {
    s.callBbs = w.bbs;
    s.callPhase = callPhaseText(station);
    s.callStart = w.start;
    s.callTally = station.call.summary();
    // The counters do not start afresh with a call, so the value noted at its start is taken off:
    // 5000 then and 5300 now shows 300.
    s.callBytesIn = station.reader.bytesReceived() - w.bytesIn;
    s.callBytesOut = station.wire.bytesSent() - w.bytesOut;
  }
}

}  // namespace

// The checks go from general to particular: the step counts only once the TNC is ready. Idle
// leaves the switch, and connectSent then decides between closing and connecting.
std::string callPhaseText(const Station& station) {
  const CallState& c = station.call.state();
  if (!c.callActive) return "nessuna";
  if (!c.tncReady) return "preparazione del TNC";
  switch (c.step) {
    case Step::Command: return c.connectSent ? "comandi al BBS" : "collegamento";
    case Step::Listing: return "lista dei messaggi";
    case Step::Reading: return "lettura dei messaggi";
    case Step::ViaNode: return "collegamento via nodo";
    case Step::SendHeader:
    case Step::SendText: return "invio di un messaggio";
    case Step::Downloading: return "ricezione di un file";
    case Step::Uploading: return "invio di un file";
    case Step::Forwarding: return "inoltro FBB";
    case Step::Idle: break;
  }
  return c.connectSent ? "chiusura" : "collegamento";
}

bool openStatusPage(Station& station) {
  StatusPage& page = station.page;
  // Done before the "W" line is looked at, so the totals are there without a page too.
  for (CallSummary& c : loadHistory(station.io.files)) {
    addToTotals(page.snapshot, c);
    page.snapshot.calls.push_back(std::move(c));
  }
  // Frames heard before this point are not credited to the first hour.
  page.framesSeen = station.traffic.framesHeard;
  const Config& config = station.config;
  if (config.statusPageLines == 0) return true;
  std::string message;
  int err = config.statusPageLines > 1 ? kErrInvalidArgument : parsePageLine(config.statusPage, page.address, message);
  if (config.statusPageLines > 1) message = "only one W line is allowed";
  if (err != kOk) {
    station.journal.error(err, place::kStatusPageLine, {});
    stopStation(station, "Riga W di KVT.CNF non valida: " + message);
    return false;
  }
  if (!page.maker) {
    station.journal.error(kErrDeviceUnavailable, place::kStatusPageOpen, {});
    stopStation(station, "Pagina di stato non disponibile in questo programma (riga W di KVT.CNF)");
    return false;
  }
  const std::string where = page.address.host + ":" + std::to_string(page.address.port);
  // The handler holds a reference to page, which owns the server and can be neither copied nor
  // moved, so the reference stays good as long as the server lives.
  err = page.maker(
      page.address.host, page.address.port,
      [&page](const HttpRequest& request) {
        page.asked = true;
        return answerRequest(request, page.snapshot, page.address.token);
      },
      station.io.clock, page.server, message);
  if (err != kOk) {
    station.journal.error(err, place::kStatusPageOpen, {}, where);
    stopStation(station, "Pagina di stato: impossibile servire " + where + " (" + message + ")");
    return false;
  }
  // Remembered so that the page's destructor can take the server off the waiter before it is
  // destroyed.
  page.waiter = &station.io.waiter;
  station.io.waiter.side = page.server.get();
  station.journal.log("Pagina di stato su " + where);
  return true;
}

void updateStatusPage(Station& station) {
  // Ahead of the server check, because KVT.HIS is written with or without a page.
  watchCall(station);
  StatusPage& page = station.page;
  if (!page.server) return;
  countFrames(station);
  fillQuickParts(station);
  const double age = station.io.clock.monotonic() - page.slowAt;
  // A request at age 4 stays noted until the age reaches 10; with no request the files wait until
  // 300. On the first pass slowDue is already set, so they are read at once.
  if (page.slowDue || (page.asked && age >= kSlowFreshSeconds) || age >= kSlowStaleSeconds) readSlowParts(station);
}

}  // namespace kvt
