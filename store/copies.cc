/*
 * Reduces a header to one normalised string, so that a set lookup can tell whether an equal
 * message is already held. collectCopyKeys empties the set before it reads anything, so an
 * unreadable control record leaves no keys at all. Stations are compared separately, on the call
 * alone.
 */
#include "store/copies.h"

namespace kvt {
namespace {

std::string normal(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '@')) t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  std::string out(t);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// With no hyphen find gives npos and substr keeps the whole call: "iw2abc-1" and "IW2ABC " both
// become "IW2ABC".
std::string baseCall(std::string_view call) { return normal(call.substr(0, call.find('-'))); }

}  // namespace

std::string copyKey(const MessageHeader& h) {
  return normal(h.from) + '|' + normal(h.to) + '|' + normal(h.atBbs) + '|' + normal(h.title) + '|' + normal(h.size);
}

void collectCopyKeys(RecordFile& index, std::unordered_set<std::string>& out) {
  out.clear();
  ControlRecord control;
  if (readControl(index, control) != 0) return;
  const int last = lastNumberOf(control);
  for (int n = 2; n <= last; ++n) {
    MessageHeader h;
    // A record past the end reads as zeros: the index ends there.
    if (readHeader(index, n, h) != 0 || h.number != static_cast<float>(n)) break;
    if (!isDeleted(h)) out.insert(copyKey(h));
  }
}

bool sameStation(std::string_view listedFrom, std::string_view myCall) {
  const std::string mine = baseCall(myCall);
  return !mine.empty() && baseCall(listedFrom) == mine;
}

}  // namespace kvt
