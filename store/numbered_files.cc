#include "store/numbered_files.h"

#include <algorithm>

#include "core/config.h"
#include "core/station.h"
#include "core/text.h"
#include "platform/files.h"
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

}  // namespace

std::vector<std::string> queueFileNames(const Station& station) {
  std::vector<std::string> names;
  for (const ScheduleEntry& e : station.schedule.entries) {
    const std::string name = listFileName("MF", e.bbsCall);
    // Two entries for one BBS share its queue.
    const bool seen = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return upper(n) == upper(name); });
    if (!seen) names.push_back(name);
  }
  return names;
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

std::vector<std::string> readQueueFileNames(const Station& station) {
  std::vector<std::string> names;
  for (const ScheduleEntry& e : station.schedule.entries) {
    const std::string name = readQueueName(e.bbsCall);
    const bool seen = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return upper(n) == upper(name); });
    if (!seen) names.push_back(name);
  }
  return names;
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
  };
  return kinds;
}

}  // namespace kvt
