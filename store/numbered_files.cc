#include "store/numbered_files.h"

#include <algorithm>

#include "core/config.h"
#include "core/text.h"
#include "platform/files.h"
#include "store/own_bids.h"
#include "store/pending_lists.h"
#include "store/read_queue.h"
#include "store/registration.h"

namespace kvt {
namespace {

std::string upper(const std::string& s) { return upperCase(s); }

// The lines of a text, CR LF or LF ended; a last line without its end counts.
std::vector<std::string> textLines(const std::string& text) {
  TextReader in(text);
  std::vector<std::string> out;
  while (!in.atEnd()) out.push_back(in.nextLine());
  return out;
}

int queuedNumberOn(const std::string& line) {
  const double v = leadingNumber(line);
  return (v >= 2 && v <= kMaxMessageNumber) ? static_cast<int>(v) : 0;
}

// The files of one kind ("MF" + call, ...): the schedule's, then every other
// file in the directory named so, as a BBS that KVT.DAT no longer names
// (or never did) may still have its file there. Each name once.
std::vector<std::string> filesOfKind(Files& files, const Schedule& schedule, std::string_view kind,
                                     std::string (*nameFor)(std::string_view bbsCall)) {
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    const bool seen = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return upper(n) == upper(name); });
    if (!seen) names.push_back(name);
  };
  for (const ScheduleEntry& e : schedule.entries) add(nameFor(e.bbsCall));
  std::vector<std::string> listed;
  if (files.listNames(listed) != 0) return names;
  std::sort(listed.begin(), listed.end());
  for (const std::string& name : listed) {
    // kind + one to six characters of a call: no extension, no blank.
    if (name.size() <= kind.size() || name.size() > kind.size() + 6) continue;
    if (upper(name.substr(0, kind.size())) != kind) continue;
    if (name.find_first_of(". ") != std::string::npos) continue;
    add(name);
  }
  return names;
}

std::string queueFileName(std::string_view bbsCall) { return listFileName("MF", bbsCall); }

}  // namespace

std::vector<std::string> queueFileNames(Files& files, const Schedule& schedule) {
  return filesOfKind(files, schedule, "MF", queueFileName);
}

std::vector<int> queueNumbers(const std::string& text) {
  std::vector<int> out;
  for (const std::string& line : textLines(text)) {
    if (const int n = queuedNumberOn(line)) out.push_back(n);
  }
  return out;
}

std::string renumberQueue(const std::string& text, const Renumbering& map) {
  std::string out;
  for (const std::string& line : textLines(text)) {
    const int n = queuedNumberOn(line);
    if (n == 0 || map(n) == 0) continue;  // no number, or a message deleted by hand
    out += numberField(map(n));
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> readQueueFileNames(Files& files, const Schedule& schedule) {
  return filesOfKind(files, schedule, "RF", readQueueName);
}

std::vector<int> readQueueNumbers(const std::string& text) {
  std::vector<int> out;
  for (const std::string& line : textLines(text)) {
    ListedMessage m;
    if (decodeListedMessage(line, m) && m.local > 0) out.push_back(m.local);
  }
  return out;
}

std::string renumberReadQueue(const std::string& text, const Renumbering& map) {
  std::string out;
  for (const std::string& line : textLines(text)) {
    ListedMessage m;
    if (!decodeListedMessage(line, m)) continue;
    // A waiting message is never dropped: without a header (its "D" record
    // left the index) it gets a new one from its list line when read.
    m.local = map(m.local);
    out += encodeListedMessage(m);
    out += "\r\n";
  }
  return out;
}

const std::vector<NumberedFileKind>& numberedFileKinds() {
  static const std::vector<NumberedFileKind> kinds = {
      {"MF", queueFileNames, queueNumbers, renumberQueue, true},
      {"RF", readQueueFileNames, readQueueNumbers, renumberReadQueue, false},
      {"OWNBID", ownBidFileNames, ownBidNumbers, renumberOwnBids, false},
  };
  return kinds;
}

}  // namespace kvt
