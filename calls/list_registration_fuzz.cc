// Fuzz target: a BBS's message list through the list-line test and the
// registration of each header, then the reads. The first six bytes are the
// profile's columns (type, size, to, from, @bbs, title; 0-99 as KVT.CNF can
// give them), the seventh what the index already holds; the rest is what
// the BBS sends, line by line from the "L" on.
//
// Every list line taken gets the next number, its first five characters as
// the BBS number and a header whose fields are the line's columns; headers
// already in the index are never touched; the numbers stay below 10000.
#include <string>
#include <string_view>

#include "calls/bbs_dialogue.h"
#include "core/memory_station.h"
#include "core/station.h"
#include "store/message_index.h"
#include "store/pending_lists.h"
#include "store/registration.h"
#include "tools/fuzz/fuzz_target.h"

namespace kvt {
namespace {

constexpr const char* kPromptText = "BBS>";

// The characters of a field as the list line holds them at a 1-based column.
std::string column(std::string_view line, int col, size_t width) {
  const auto from = static_cast<size_t>(col - 1);
  return from >= line.size() ? std::string() : std::string(line.substr(from, width));
}

struct Setup {
  SoftwareProfile profile;
  int existing = 0;  // live headers 2..existing+1 with their texts
  int lastNumber = 0;
};

Setup setUp(MemoryStation& ms, const uint8_t* data) {
  Setup s;
  SoftwareProfile& p = s.profile;
  p.name = "FBB     ";
  p.promptText = kPromptText;
  p.typeColumn = data[0] % 100;
  p.sizeColumn = data[1] % 100;
  p.toColumn = data[2] % 100;
  p.fromColumn = data[3] % 100;
  p.atBbsColumn = data[4] % 100;
  p.titleColumn = data[5] % 100;
  Station& st = ms.station;
  st.config.profiles = {p};
  ScheduleEntry e;
  e.bbsCall = "IW2BSR  ";
  e.software = p.name;
  st.schedule.entries = {e};
  st.schedule.entryCount = 1;
  st.schedule.currentEntry = 1;
  ms.clock.setWall(WallTime{2026, 3, 5, 10, 0, 0});

  // A new index, a few messages already stored, or numbers near the end.
  ms.dir.put(kIndexName, "\r\n");
  const uint8_t kind = data[6];
  s.existing = kind < 0x80 ? kind % 8 : 0;
  s.lastNumber = kind < 0x80 ? (s.existing > 0 ? s.existing + 1 : 0) : 9990 + kind % 16;
  std::unique_ptr<RecordFile> index;
  if (ms.dir.openRecords(kIndexName, index) != 0) fuzz::fail("registration: no index");
  for (int n = 2; n <= s.existing + 1; ++n) {
    MessageHeader h;
    h.type = "P";
    h.from = "IK2ABC";
    h.title = "gia' qui " + std::to_string(n);
    h.number = static_cast<float>(n);
    writeHeader(*index, n, h);
    ms.dir.put(messageFileName(n), "testo\r\n");
  }
  ControlRecord c;
  c.number = static_cast<float>(s.lastNumber);
  writeControl(*index, c);

  selectEntry(st);
  st.call.callActive = true;
  st.call.step = Listing;
  st.receive = ReceiveMode::On;
  startList(st);
  return s;
}

MessageHeader header(MemoryStation& ms, int n) {
  std::unique_ptr<RecordFile> index;
  MessageHeader h;
  if (ms.dir.openRecords(kIndexName, index) != 0 || readHeader(*index, n, h) != 0) fuzz::fail("registration: unreadable");
  return h;
}

ControlRecord control(MemoryStation& ms) {
  std::unique_ptr<RecordFile> index;
  ControlRecord c;
  if (ms.dir.openRecords(kIndexName, index) != 0 || readControl(*index, c) != 0) fuzz::fail("registration: unreadable");
  return c;
}

// The header registered for this list line.
void checkHeader(MemoryStation& ms, const SoftwareProfile& p, const std::string& line, int n) {
  const std::string cut = line.substr(0, 80);
  const MessageHeader h = header(ms, n);
  if (h.status != " " || h.number != static_cast<float>(n)) fuzz::fail("registration: header status or number");
  if (h.date != fitLeft("05/03/26", 8) || h.time != "10:00") fuzz::fail("registration: header date or time");
  auto expect = [&](const std::string& field, int col, size_t width, size_t fieldWidth, const char* what) {
    if (col >= 1 && field != fitLeft(column(cut, col, width), fieldWidth)) fuzz::fail(what);
  };
  expect(h.type, p.typeColumn, 2, 2, "registration: type is not the line's column");
  expect(h.from, p.fromColumn, 7, 8, "registration: from is not the line's column");
  expect(h.title, p.titleColumn, 25, 25, "registration: title is not the line's column");
  if (p.atBbsColumn > 0) {
    expect(h.to, p.toColumn, 7, 8, "registration: to is not the line's column");
    expect(h.atBbs, p.atBbsColumn, 6, 8, "registration: @bbs is not the line's column");
  }
  if (p.sizeColumn >= 1 && h.size != fitRight(column(cut, p.sizeColumn, 5), 6)) fuzz::fail("registration: size is not the line's column");
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(list_registration) {
  using namespace kvt;
  if (size < 7) return 0;
  MemoryStation ms;
  Station& st = ms.station;
  const Setup s = setUp(ms, data);
  std::vector<MessageHeader> before;
  for (int n = 2; n <= s.existing + 1; ++n) before.push_back(header(ms, n));

  const std::string_view input(reinterpret_cast<const char*>(data + 7), size - 7);
  int last = s.lastNumber;
  size_t from = 0;
  while (from < input.size() && st.call.step != Idle) {
    const size_t cr = input.find('\r', from);
    const size_t end = cr == std::string_view::npos ? input.size() : cr;
    const std::string line(input.substr(from, end - from));
    from = end + 1;
    const int slots = st.reg.listIndex;
    if (st.call.step == Listing) {
      listLine(st, line);
    } else {
      registerBodyLine(st, line);
    }
    if (st.reg.listIndex < 1 || st.reg.listIndex > Registration::kSlots + 1) fuzz::fail("registration: list index out of range");
    if (st.reg.readIndex < 1 || st.reg.readIndex > st.reg.listIndex) fuzz::fail("registration: read index out of range");
    if (st.reg.listIndex == slots) continue;
    if (st.reg.listIndex != slots + 1) fuzz::fail("registration: more than one slot for a line");
    const auto slot = static_cast<size_t>(slots);
    const int n = st.reg.localNumbers[slot];
    if (n != std::max(last, 1) + 1 || n > kMaxMessageNumber) fuzz::fail("registration: not the next number");
    last = n;
    if (st.reg.bbsNumbers[slot] != line.substr(0, 5) || !isMessageLine(st.reg.bbsNumbers[slot]))
      fuzz::fail("registration: the BBS number is not the line's start");
    checkHeader(ms, s.profile, line, n);
    const ControlRecord c = control(ms);
    if (lastNumberOf(c) != n || c.dirtyFlag != "1") fuzz::fail("registration: control record not moved on");
  }
  for (int n = 2; n <= s.existing + 1; ++n) {
    if (encodeRecord(header(ms, n)) != encodeRecord(before[static_cast<size_t>(n - 2)]))
      fuzz::fail("registration: a stored header was overwritten");
  }
  if (st.call.step == Idle && control(ms).dirtyFlag != "0") fuzz::fail("registration: the batch did not close");
  return 0;
}
