/*
 * Turns finished calls into text lines and reads such lines back at start-up. Writing goes from a
 * CallSummary through historyLine to an append. Loading runs each non-empty line of the two files
 * through parseHistoryLine into one queue of bounded length. The two directions must agree on
 * field order, on the characters allowed in the BBS field and on the outcome words, since a line
 * that fails to parse is dropped and only counted.
 */
#include "core/call_history.h"

#include <charconv>
#include <cstdio>
#include <deque>
#include <memory>

#include "core/error_places.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace kvt {
namespace {

bool bbsChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/';
}

// The next blank-separated field of rest, taken off it.
std::string_view nextField(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // With no blank left, find gives npos and min cuts it to the rest's length; an exhausted rest
  // thus yields an empty field, which the parser's checks refuse.
  const size_t end = std::min(rest.find(' '), rest.size());
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end);
  return field;
}

// Takes bare digits only: from_chars alone would accept a minus sign for a signed type. Nineteen
// digits can still exceed an int64_t, and from_chars then reports it through ec.
template <typename T>
bool number(std::string_view text, T& out) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

// "yyyy-mm-dd" and "hh:mm:ss" as wall seconds.
bool moment(std::string_view date, std::string_view time, int64_t& out) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-' || time.size() != 8 || time[2] != ':' || time[5] != ':')
    return false;
  WallTime w;
  if (!number(date.substr(0, 4), w.year) || !number(date.substr(5, 2), w.month) || !number(date.substr(8, 2), w.day) ||
      !number(time.substr(0, 2), w.hour) || !number(time.substr(3, 2), w.minute) || !number(time.substr(6, 2), w.second))
    return false;
  // No lower bound is needed for hour, minute and second, as number() lets no sign through.
  if (w.year < 1970 || w.month < 1 || w.month > 12 || w.day < 1 || w.day > 31 || w.hour > 23 || w.minute > 59 ||
      w.second > 59)
    return false;
  out = wallSeconds(w);
  // out is already written when this comparison fails, so a caller may use it only on true.
  return wallTimeOf(out) == w;  // no 31st of February
}

// A file that is absent or does not open adds nothing, not even to skipped. The limit applies to
// out as a whole, across calls of this function, and the front entry goes first.
void readInto(Files& files, const char* name, std::deque<CallSummary>& out, int& skipped) {
  if (!files.exists(name)) return;
  std::unique_ptr<TextReader> in;
  if (files.openText(name, in) != kOk) return;
  while (!in->atEnd()) {
    const std::string line = in->nextLine();
    if (line.empty()) continue;
    if (std::optional<CallSummary> call = parseHistoryLine(line)) {
      out.push_back(std::move(*call));
      if (out.size() > kHistoryKept) out.pop_front();
    } else {
      ++skipped;
    }
  }
}

}  // namespace

std::string historyLine(const CallSummary& c) {
  const WallTime w = wallTimeOf(c.start);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", w.year, w.month, w.day, w.hour, w.minute,
                w.second);
  std::string bbs;
  for (char ch : c.bbs) {
    if (bbsChar(ch) && bbs.size() < 9) bbs += ch;
  }
  // An empty field would vanish between the blanks and shift the later ones; "-" holds its place
  // and passes bbsChar when read back.
  if (bbs.empty()) bbs = "-";
  return std::string(stamp) + " " + bbs + " " + std::to_string(wholeSeconds(c)) + " " +
         outcomeName(c.end) + " " + std::to_string(c.messagesSent) + " " +
         std::to_string(c.messagesRead) + " " + std::to_string(c.filesDown) + " " +
         std::to_string(c.filesUp) + " " + std::to_string(c.bytesIn) + " " + std::to_string(c.bytesOut);
}

std::optional<CallSummary> parseHistoryLine(std::string_view line) {
  // A CR left here would stick to the last count and make number() refuse it.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string_view rest = line;
  const std::string_view date = nextField(rest);
  const std::string_view time = nextField(rest);
  const std::string_view bbs = nextField(rest);
  const std::string_view seconds = nextField(rest);
  const std::string_view outcome = nextField(rest);
  std::string_view counts[6];
  for (std::string_view& c : counts) c = nextField(rest);
  // A twelfth field refuses the line, while trailing blanks do no harm because nextField strips
  // them.
  if (!nextField(rest).empty()) return std::nullopt;
  CallSummary c;
  if (!moment(date, time, c.start)) return std::nullopt;
  if (bbs.empty() || bbs.size() > 9) return std::nullopt;
  for (char ch : bbs) {
    if (!bbsChar(ch)) return std::nullopt;
  }
  c.bbs = std::string(bbs);
  int64_t whole = 0;
  if (!number(seconds, whole)) return std::nullopt;
  c.seconds = static_cast<double>(whole);
  if (outcome == "done") {
    c.end = CallEnd::Completed;
  } else if (outcome == "failed") {
    // The line keeps only that it failed, not how.
    c.end = CallEnd::Failure;
  } else {
    return std::nullopt;
  }
  if (!number(counts[0], c.messagesSent) || !number(counts[1], c.messagesRead) ||
      !number(counts[2], c.filesDown) || !number(counts[3], c.filesUp) || !number(counts[4], c.bytesIn) ||
      !number(counts[5], c.bytesOut))
    return std::nullopt;
  return c;
}

void appendHistory(Files& files, Journal& journal, const CallSummary& call) {
  const int err = files.appendThrough(kHistoryName, historyLine(call) + "\r\n", nullptr);
  if (err != kOk) journal.error(err, place::kHistoryAppend, {}, kHistoryName);
}

std::vector<CallSummary> loadHistory(Files& files, int* skipped) {
  std::deque<CallSummary> calls;
  int bad = 0;
  // The older file must come first: with 1500 calls here and 800 in the next, the 300 dropped from
  // the front are the oldest.
  readInto(files, kHistoryAside, calls, bad);
  readInto(files, kHistoryName, calls, bad);
  if (skipped) *skipped = bad;
  return {calls.begin(), calls.end()};
}

}  // namespace kvt
