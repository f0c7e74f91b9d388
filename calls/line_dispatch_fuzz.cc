// Fuzz target: bytes from the air during a call. The first byte picks the
// dialogue step and which phases are already done, the second how much room
// the disk has; the rest is what the TNC says, handled by the receive
// handler as the main loop would: line assembly, the dialogue steps,
// registration, downloads, uploads, and the traffic monitor once the call
// has ended.
//
// The input is fed a line at a time (up to and with each CR), and a model of
// its own keeps the lines as a TNC line reader makes them (CR ends a line,
// an LF right after a CR is dropped, at most kLineLimit bytes kept) and
// follows the downloads by the commands the station writes: a file fetched
// (under its final name) holds exactly the lines received after its "D"
// command up to the BBS prompt or the line holding only Ctrl-Z, each with
// CR LF; one that was refused (the Ctrl-Z first) or never ended is not
// there at all.
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calls/call.h"
#include "calls/test_call.h"
#include "store/message_index.h"
#include "store/pending_lists.h"
#include "store/test_profile.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

constexpr const char* kPromptText = "BBS>";

// A queued message as composition leaves it: its header, lastNumber and text.
void storeMessage(CallKit& ms, int n, const std::string& to, const std::string& title, const std::string& text) {
  std::unique_ptr<RecordFile> index;
  if (ms.dir.openRecords(kIndexName, index) != 0) fuzz::fail("receive handler: no index to set up");
  MessageHeader h;
  h.type = "P";
  h.from = "IK2ABC";
  h.to = to;
  h.atBbs = "@I";
  h.title = title;
  h.number = static_cast<float>(n);
  writeHeader(*index, n, h);
  ControlRecord c;
  c.number = static_cast<float>(n);
  writeControl(*index, c);
  ms.dir.put(messageFileName(n), text);
}

// The working directory before the call, as name and bytes of each file.
using Directory = std::vector<std::pair<std::string, std::string>>;

const SoftwareProfile& profileOfTheBbs() {
  static const SoftwareProfile profile = [] {
    SoftwareProfile p = listTestProfile();
    p.promptText = kPromptText;
    return p;
  }();
  return profile;
}

// Work for every phase: a queued message, a file to send, one to fetch.
void writeWork(CallKit& ms) {
  ms.dir.put("KVT.MES", "\r\n");
  storeMessage(ms, 2, "IK2XYZ", "Saluti", "Ciao\r\n73\r\n");
  ms.dir.put("MFIW2BSR", " 2 \r\n");
  ms.dir.put("UFIW2BSR", "REPORT.TXT\r\n");
  ms.dir.put("REPORT.TXT", "riga uno\r\nriga due\r\n");
  ms.dir.put("DFIW2BSR", "F1.TXT\r\n/dir/file2.txt LOCAL2.TXT\r\n");
}

Directory filesOf(const MemoryFiles& dir) {
  Directory out;
  for (const std::string& name : dir.names()) out.emplace_back(name, dir.contents(name));
  return out;
}

// What selecting the entry leaves behind, taken from a station that did it:
// the files, and the fields of the station selectEntry sets. The lists it
// opens are opened again, as the readers hold where they are.
struct Selected {
  Directory files;
  std::array<int, PendingList::kSlots + 1> pendingNumbers{};
  int pendingLoadIndex = 0;
  int pendingSendIndex = 1;
  bool downloadList = false;
  bool uploadList = false;
  size_t profileIndex = 0;
  std::string promptText;
  std::string viaText;
  int transferCount = 0;
  int currentEntry = 1;
};

// The station as the main loop leaves it once the BBS answered. With
// selected null the files of the work are written and the entry selected
// as the station does it; otherwise both are put back as they were left so
// before.
void setUp(CallKit& ms, uint8_t stepByte, uint8_t diskByte, const Selected* selected) {
  CallStation& st = ms.station;
  // Copied once each (a braced list would copy them twice).
  st.config.profiles.push_back(profileOfTheBbs());
  st.config.myCall = "IK2ABC";
  st.config.tncKind = 'K';
  st.config.beep = 'N';
  ScheduleEntry e;
  e.bbsCall = "IW2BSR  ";
  e.software = profileOfTheBbs().name;
  e.callMinSec = "0500";
  e.fromHour = "00";
  e.toHour = "23";
  st.schedule.entries.push_back(std::move(e));
  st.schedule.entryCount = 1;
  st.schedule.currentEntry = 1;
  st.stamps.date = "05/03/24";
  ms.clock.setWall(WallTime{2026, 3, 5, 10, 0, 0});

  if (selected == nullptr) {
    writeWork(ms);
    selectEntryOf(st);
  } else {
    for (const auto& [name, bytes] : selected->files) ms.dir.put(name, bytes);
    PendingList& list = st.pending;
    list.pendingNumbers = selected->pendingNumbers;
    list.pendingLoadIndex = selected->pendingLoadIndex;
    list.pendingSendIndex = selected->pendingSendIndex;
    const std::string& call = st.schedule.entries[0].bbsCall;
    if (selected->downloadList && ms.files.openText(listFileName("DF", call), list.downloadList) != 0) {
      fuzz::fail("receive handler: the download list cannot be opened again");
    }
    if (selected->uploadList && ms.files.openText(listFileName("UF", call), list.uploadList) != 0) {
      fuzz::fail("receive handler: the upload list cannot be opened again");
    }
    st.profile = &st.config.profiles[selected->profileIndex];
    st.promptText = selected->promptText;
    st.messageBase.setTransferCount(selected->transferCount);
    st.schedule.currentEntry = selected->currentEntry;
  }

  testing::records(st.call).callActive = true;
  testing::records(st.call).tncReady = true;
  testing::records(st.call).connectSent = true;
  st.wire.setReceive(ReceiveMode::On);
  // The nine steps before forwarding's (which takes no lines), as the
  // corpus encodes them.
  testing::enterStep(st.call, static_cast<Step>(stepByte % 9));
  const int done = stepByte / 9;
  st.pending.messagesDone = (done & 1) != 0;
  st.pending.uploadsDone = (done & 2) != 0;
  st.pending.downloadsDone = (done & 4) != 0;
  // Most inputs see a healthy disk; the rest a disk that fills up.
  if (diskByte >= 0xC0) ms.files.diskFullAfter((diskByte - 0xC0) * 64);
}

KVT_FUZZ_CHECK bool sameList(const std::unique_ptr<TextReader>& a, const std::unique_ptr<TextReader>& b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->content() == b->content() && a->atEnd() == b->atEnd();
}

KVT_FUZZ_CHECK bool sameStart(const CallKit& a, const CallKit& b) {
  const CallStation& x = a.station;
  const CallStation& y = b.station;
  return filesOf(a.dir) == filesOf(b.dir) && a.link.written() == b.link.written() && x.promptText == y.promptText &&
         x.profile != nullptr && y.profile != nullptr && x.profile->name == y.profile->name &&
         x.profile == &x.config.profiles[0] && y.profile == &y.config.profiles[0] && x.call.step() == y.call.step() &&
         x.pending.messagesDone == y.pending.messagesDone && x.pending.uploadsDone == y.pending.uploadsDone &&
         x.pending.downloadsDone == y.pending.downloadsDone && x.pending.pendingNumbers == y.pending.pendingNumbers &&
         x.pending.pendingLoadIndex == y.pending.pendingLoadIndex &&
         x.pending.pendingSendIndex == y.pending.pendingSendIndex &&
         sameList(x.pending.downloadList, y.pending.downloadList) &&
         sameList(x.pending.uploadList, y.pending.uploadList) &&
         x.messageBase.transferCount() == y.messageBase.transferCount() &&
         x.schedule.currentEntry == y.schedule.currentEntry && a.screen == b.screen && a.clock.now() == b.clock.now() &&
         a.clock.monotonic() == b.clock.monotonic();
}

// The selection, made once a process. Before it is used, every first byte
// is set up both ways and must give the same station, or the inputs would
// not start where the program does.
const Selected& selection() {
  static const Selected selected = [] {
    CallKit ms;
    setUp(ms, 0, 0, nullptr);
    const CallStation& st = ms.station;
    Selected s;
    s.files = filesOf(ms.dir);
    s.pendingNumbers = st.pending.pendingNumbers;
    s.pendingLoadIndex = st.pending.pendingLoadIndex;
    s.pendingSendIndex = st.pending.pendingSendIndex;
    s.downloadList = st.pending.downloadList != nullptr;
    s.uploadList = st.pending.uploadList != nullptr;
    if (st.profile == nullptr) fuzz::fail("receive handler: set-up selected no profile");
    s.profileIndex = static_cast<size_t>(st.profile - st.config.profiles.data());
    s.promptText = st.promptText;
    s.transferCount = st.messageBase.transferCount();
    s.currentEntry = st.schedule.currentEntry;
    for (int b = 0; b < 256; ++b) {
      CallKit full;
      CallKit put;
      setUp(full, static_cast<uint8_t>(b), 0, nullptr);
      setUp(put, static_cast<uint8_t>(b), 0, &s);
      if (!sameStart(full, put)) fuzz::fail("receive handler: the selection made once differs from set-up's");
    }
    return s;
  }();
  return selected;
}

void checkInvariants(const CallStation& st) {
  if (st.reader.partial().size() > kLineLimit) fuzz::fail("receive handler: line longer than its limit");
  if (static_cast<int>(st.call.step()) < 0 || static_cast<int>(st.call.step()) >= kStepCount) fuzz::fail("receive handler: step out of range");
  if (!st.call.state().callActive && st.call.step() != Step::Idle) fuzz::fail("receive handler: a step without a call");
  if (st.reader.reading()) fuzz::fail("receive handler: left marked as running");
  if (st.reg.listIndex < 1 || st.reg.listIndex > Registration::kSlots + 1) fuzz::fail("registration: list index out of range");
  if (st.reg.readIndex < 1 || st.reg.readIndex > st.reg.listIndex) fuzz::fail("registration: read index out of range");
  const TrafficTable& t = st.traffic;
  if (t.nextFreeRow < 1 || t.nextFreeRow > TrafficTable::kRows + 1) fuzz::fail("monitor: nextFreeRow out of range");
  if (t.currentRow < 1 || t.currentRow > TrafficTable::kRows) fuzz::fail("monitor: currentRow out of range");
}

// The requests of writeWork's DF list: what the "D" command carries, and
// the name the file is stored under.
struct Request {
  const char* command;
  const char* name;
};
constexpr Request kRequests[] = {{"D F1.TXT\r", "F1.TXT"}, {"D /dir/file2.txt LOCAL\r", "LOCAL2.TXT"}};

// The downloads as the lines received make them.
class DownloadModel {
 public:
  // Each byte received, as the line reader takes them; true when a line
  // ended (it is in line()).
  bool byte(char c) {
    if (c == '\r') {
      completed_ = std::move(partial_);
      partial_.clear();
      lastWasCr_ = true;
      return true;
    }
    const bool dropped = c == '\n' && lastWasCr_;
    lastWasCr_ = false;
    if (!dropped && partial_.size() < kLineLimit) partial_.push_back(c);
    return false;
  }
  const std::string& line() const { return completed_; }

  // A line received.
  void received(const std::string& line) {
    for (Candidate& c : open_) add(c, line);
    if (!open_.empty() && holds(line, kPromptText)) close();
    // A line that holds a TNC's link-loss report is held in a data
    // step until the next one tells it is data: a command its handling
    // sends comes to light only after the line that follows it.
    before_ = held_;
    if (looksLikeLinkLoss(line)) {
      held_.push_back(line);
    } else {
      held_.clear();
    }
    last_ = line;
  }
  // The station wrote these bytes after the last line received.
  void written(std::string_view bytes) {
    for (const Request& r : kRequests) {
      if (bytes.find(r.command) == std::string_view::npos) continue;
      if (!open_.empty()) close();
      name_ = r.name;
      // The command answered the last line or one of those held just
      // before it: the file starts after that one.
      std::vector<std::string> lines = before_;
      lines.push_back(last_);
      for (size_t start = 0; start < lines.size(); ++start) {
        Candidate c;
        bool closed = false;
        for (size_t i = start + 1; i < lines.size() && !closed; ++i) {
          add(c, lines[i]);
          if (holds(lines[i], kPromptText)) {
            if (!c.ended) files_[name_].push_back(c.text);
            closed = true;
          }
        }
        if (!closed) open_.push_back(c);
      }
    }
  }
  // Whether a file holds what one of its possible starts gives.
  bool fetched(const std::string& name, const std::string& text) const {
    const auto it = files_.find(name);
    return it != files_.end() && std::find(it->second.begin(), it->second.end(), text) != it->second.end();
  }
  bool anyFetched(const std::string& name) const { return files_.count(name) != 0; }

 private:
  struct Candidate {
    std::string text;
    int lines = 0;
    bool ended = false;  // by the Ctrl-Z line: nothing more is the file's
    bool refused = false;
  };

  static bool holds(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }
  static std::string_view withoutLeadingLf(std::string_view l) {
    if (!l.empty() && l.front() == '\n') l.remove_prefix(1);
    return l;
  }
  // The report at a line's start, or glued by a plain TNC after a line
  // the loss cut: either is held.
  static bool looksLikeLinkLoss(const std::string& line) {
    const std::string_view l = withoutLeadingLf(line);
    return l.find("*** DISCONNECTED") != std::string_view::npos ||
           l.find("*** retry count exceeded") != std::string_view::npos;
  }
  void add(Candidate& c, const std::string& line) {
    if (c.ended || holds(line, kPromptText)) return;
    if (withoutLeadingLf(line) == "\x1a") {
      c.ended = true;
      // Nothing before the marker: refused, no file.
      c.refused = c.lines == 0;
      if (!c.refused) files_[name_].push_back(c.text);
      return;
    }
    c.text += line;
    c.text += "\r\n";
    ++c.lines;
  }
  void close() {
    for (const Candidate& c : open_) {
      if (!c.ended) files_[name_].push_back(c.text);
    }
    open_.clear();
  }

  std::string partial_;
  std::string completed_;
  bool lastWasCr_ = false;
  std::string last_;
  std::vector<std::string> held_;    // the lines that may be held, up to the last one
  std::vector<std::string> before_;  // those just before the last one
  const char* name_ = nullptr;
  std::vector<Candidate> open_;    // the download running, one per possible start
  std::map<std::string, std::vector<std::string>> files_;
};

KVT_FUZZ_CHECK void checkDownloads(const DownloadModel& model, const MemoryFiles& dir) {
  const std::vector<std::string> names = dir.names();
  for (const Request& r : kRequests) {
    if (std::find(names.begin(), names.end(), r.name) == names.end()) continue;
    if (!model.anyFetched(r.name)) fuzz::fail("receive handler: a file stored that was never received whole");
    if (!model.fetched(r.name, dir.contents(r.name))) fuzz::fail("receive handler: a downloaded file is not the lines received");
  }
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(line_dispatch) {
  if (size < 2) return 0;
  kvt::CallKit fs;
  kvt::setUp(fs, data[0], data[1], &kvt::selection());
  kvt::CallStation& st = fs.station;
  const std::string_view air(reinterpret_cast<const char*>(data + 2), size - 2);
  kvt::DownloadModel model;
  size_t from = 0;
  while (from < air.size()) {
    size_t to = from;
    bool ended = false;
    while (to < air.size() && !ended) ended = model.byte(air[to++]);
    const size_t writtenBefore = fs.link.written().size();
    fs.link.feed(air.substr(from, to - from));
    from = to;
    // As the main loop does: the notification runs while bytes wait. Each
    // run takes at least one line, so the bound only stops a stuck handler.
    for (size_t guard = 0; guard <= size && fs.link.hasIncoming() && fs.link.isOpen(); ++guard) {
      kvt::testing::serviceLink(st);
      kvt::checkInvariants(st);
    }
    if (!fs.link.isOpen() || fs.link.hasIncoming()) break;
    if (ended) model.received(model.line());
    model.written(std::string_view(fs.link.written()).substr(writtenBefore));
  }
  if (st.wire.receive() == kvt::ReceiveMode::On && fs.link.isOpen() && fs.link.hasIncoming()) kvt::fuzz::fail("receive handler: bytes left unread");
  kvt::checkDownloads(model, fs.dir);
  return 0;
}
