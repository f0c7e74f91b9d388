// Fuzz target: a waiting-messages file ("RF" + call) already present when a
// call starts. The input is the file's bytes. The index holds live messages
// 2 and 3 and headers 4 and 5 marked deleted (texts not yet stored), so the
// file's local numbers can name a live, a waiting, a missing header or none.
// The reading is begun as a call's list does, the BBS ends its list at once
// and then answers every read command with a line of text and its prompt.
//
// Checks: no crash, no stuck reading; every read command sent names a
// number the file held (the second ":"-separated field of one of its lines);
// no more waiting messages than the file has lines.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "calls/bbs_dialogue.h"
#include "app/memory_station.h"
#include "app/station_select.h"
#include "app/station.h"
#include "store/message_index.h"
#include "store/pending_lists.h"
#include "store/read_queue.h"
#include "store/registration.h"
#include "tools/fuzz/fuzz_target.h"
#include "calls/test_call.h"

namespace kvt {
namespace {

constexpr const char* kPromptText = "BBS>";
constexpr const char* kBbsCall = "IW2BSR  ";
constexpr size_t kMaxInput = 4096;

void putHeader(MemoryStation& ms, RecordFile& index, int n, bool live) {
  MessageHeader h;
  h.type = "B";
  h.from = "IW2BSR";
  h.to = "TUTTI";
  h.title = "messaggio " + std::to_string(n);
  h.number = static_cast<float>(n);
  if (!live) h.status = "D";
  writeHeader(index, n, h);
  if (live) ms.dir.put(messageFileName(n), "testo\r\n");
}

// The second ":"-separated field of every line of the file, its escapes
// ("%3A" a ":", "%25" a "%") undone and any other "%" kept ("%3a" too: the
// station never writes it, so it is no escape): the numbers the file can
// name.
KVT_FUZZ_CHECK std::set<std::string> numbersIn(std::string_view file) {
  std::set<std::string> out;
  size_t from = 0;
  while (from < file.size()) {
    size_t end = file.find_first_of("\r\n", from);
    if (end == std::string_view::npos) end = file.size();
    const std::string_view line = file.substr(from, end - from);
    from = end + 1;
    const size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    const size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view field = line.substr(first + 1, second - first - 1);
    std::string number;
    for (size_t i = 0; i < field.size(); ++i) {
      const std::string_view next = field.substr(i, 3);
      if (next == "%25") {
        number += '%';
        i += 2;
      } else if (next == "%3A") {  // the station writes only this form
        number += ':';
        i += 2;
      } else {
        number += field[i];
      }
    }
    out.insert(number);
  }
  return out;
}

KVT_FUZZ_CHECK size_t lineCount(std::string_view text) {
  size_t n = 1;
  for (char c : text) n += (c == '\r' || c == '\n') ? 1 : 0;
  return n;
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(read_queue) {
  using namespace kvt;
  if (size > kMaxInput) return 0;
  const std::string file(reinterpret_cast<const char*>(data), size);
  MemoryStation ms;
  Station& st = ms.station;
  SoftwareProfile p;
  p.name = "FBB     ";
  p.promptText = kPromptText;
  p.typeColumn = 7;
  p.sizeColumn = 10;
  p.toColumn = 16;
  p.fromColumn = 31;
  p.atBbsColumn = 24;
  p.titleColumn = 39;
  st.config.profiles = {p};
  ScheduleEntry e;
  e.bbsCall = kBbsCall;
  e.software = p.name;
  st.schedule.entries = {e};
  st.schedule.entryCount = 1;
  st.schedule.currentEntry = 1;
  ms.clock.setWall(WallTime{2026, 3, 5, 10, 0, 0});

  ms.dir.put(kIndexName, "\r\n");
  {
    std::unique_ptr<RecordFile> index;
    if (ms.dir.openRecords(kIndexName, index) != 0) fuzz::fail("read queue: no index");
    for (int n = 2; n <= 5; ++n) putHeader(ms, *index, n, n <= 3);
    ControlRecord c;
    c.number = 5.0f;
    writeControl(*index, c);
    index->close();
  }
  ms.dir.put(readQueueName(kBbsCall), file);

  selectEntryOf(st);
  testing::records(st.call).callActive = true;
  testing::enterStep(st.call, Step::Listing);
  st.wire.setReceive(ReceiveMode::On);
  testing::startList(st.call);
  if (st.reg.waiting.size() > lineCount(file)) fuzz::fail("read queue: more waiting messages than lines");

  // The list ends at once; every prompt after it brings the next read.
  testing::listLine(st.call, "IW2BSR BBS>");
  for (size_t guard = 0; st.call.step() != Step::Idle && guard < 2 * Registration::kSlots + 8; ++guard) {
    testing::readLine(st.call, "una riga di testo");
    if (st.call.step() == Step::Idle) break;
    testing::readLine(st.call, "IW2BSR BBS>");
  }
  if (st.call.step() != Step::Idle) fuzz::fail("read queue: the reading never ended");

  const std::set<std::string> held = numbersIn(file);
  const std::string& sent = ms.link.written();
  size_t from = 0;
  while (from < sent.size()) {
    size_t end = sent.find('\r', from);
    if (end == std::string::npos) end = sent.size();
    const std::string_view line(sent.data() + from, end - from);
    from = end + 1;
    if (line.substr(0, 2) != "R ") continue;
    if (held.count(std::string(line.substr(2))) == 0) {
      fuzz::fail("read queue: a read command for a number the file did not hold");
    }
  }
  return 0;
}
