// Fuzz target: the file of messages read whole from a BBS ("AF" + call) as
// a start-up finds it, written by anyone. The input is the file's bytes.
//
// Checks: no crash; no more messages than whole lines; none older than the
// bound, none past the count; what is kept reads back the same from the
// file as left, with nothing more to drop (a second load rewrites nothing);
// a message appended after it is read back last.
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory_files.h"
#include "store/expiry.h"
#include "store/read_messages.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr const char* kToday = "05/03/26";

// Lines ended by CR or LF, or by the Ctrl-Z that ends the text: what can
// be a whole line of the file.
KVT_FUZZ_CHECK size_t endedLines(std::string_view text) {
  const size_t eof = text.find('\x1a');
  const std::string_view body = text.substr(0, eof);
  size_t n = 0;
  for (char c : body) n += (c == '\r' || c == '\n') ? 1 : 0;
  if (eof != std::string_view::npos && !body.empty() && body.back() != '\r' && body.back() != '\n') ++n;
  return n;
}

KVT_FUZZ_CHECK bool sameMessages(const std::vector<ReadMessage>& a, const std::vector<ReadMessage>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].day != b[i].day || a[i].bbsNumber != b[i].bbsNumber || a[i].bid != b[i].bid) return false;
  }
  return true;
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(read_messages) {
  using namespace kvt;
  if (size > kMaxInput) return 0;
  const std::string file(reinterpret_cast<const char*>(data), size);
  MemoryFiles dir;
  dir.put("AFIW2BSR", file);
  std::vector<ReadMessage> read;
  if (loadReadMessages(dir, "IW2BSR  ", kToday, read) != 0) fuzz::fail("read messages: a file in memory not read");
  if (read.size() > endedLines(file)) fuzz::fail("read messages: more messages than whole lines");
  if (read.size() > kReadRememberMax) fuzz::fail("read messages: past the count");
  for (const ReadMessage& m : read) {
    if (m.bbsNumber.empty()) fuzz::fail("read messages: a message without its number");
    if (dayNumberOf(kToday) - dayNumberOf(m.day) > kReadRememberDays) fuzz::fail("read messages: one kept too long");
  }
  const std::string left = dir.contents("AFIW2BSR");
  std::vector<ReadMessage> again;
  if (loadReadMessages(dir, "IW2BSR  ", kToday, again) != 0) fuzz::fail("read messages: the file left not read");
  if (!sameMessages(read, again)) fuzz::fail("read messages: the file left reads back otherwise");
  if (dir.contents("AFIW2BSR") != left) fuzz::fail("read messages: a second load rewrote the file");
  // An append after whatever the file ends with is read back last, unless
  // the file ends in the middle of a line (a torn append's leftover joins
  // it) or holds a Ctrl-Z (the text ends there).
  const bool endsWhole = left.empty() || left.back() == '\n' || left.back() == '\r';
  if (endsWhole && left.find('\x1a') == std::string::npos && again.size() < kReadRememberMax) {
    const ReadMessage m{kToday, "99999", "BID_1"};
    if (appendReadMessage(dir, "IW2BSR  ", m) != 0) fuzz::fail("read messages: an append failed");
    std::vector<ReadMessage> after;
    loadReadMessages(dir, "IW2BSR  ", kToday, after);
    if (after.empty() || after.back().bbsNumber != "99999" || after.back().bid != "BID_1") {
      fuzz::fail("read messages: an appended message not read back");
    }
  }
  return 0;
}
