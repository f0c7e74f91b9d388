// Fuzz target: a BBS's message list through the list-line test and the
// registration of each header, then the reads. The first six bytes are the
// profile's columns (type, size, to, from, @bbs, title; 0-99 as KVT.CNF can
// give them); the seventh what the index already holds: below 0x40 up to
// seven messages stored and a sound lastNumber, up to 0xFB the same with a
// damaged lastNumber (NaN, negative, infinite, past the end, behind the
// file, huge), from 0xFC a file of nearly 9999 records. The eighth byte: its
// low four bits the profile's NUM= width (0 or above 9: the five-column
// number), its high four from 8 to 11 one failed write in the text of the
// first to fourth new message, from 12 on a disk that fills after a few
// hundred bytes. The rest is what the BBS sends, line by line from the "L" on; at
// most kMaxLines of them are taken (a list that fills the call's 500 slots
// is the registration tests' work, not worth its cost on every input).
//
// Every message line taken joins the waiting messages once, with the line's
// number (its first five characters, or with NUM= the digits in its first
// columns) and the line itself. While slots are free it gets the number
// past every record the index holds (never one a header already has) and a
// header marked deleted whose fields are the line's columns; the
// ControlRecord moves on. Headers already in the index are never touched. A
// header turns live only when its text is on the disk whole, exactly as the
// BBS sent it, and then the message no longer waits; a text read whole on a
// healthy disk always turns live. Every message listed and not stored whole
// waits, in memory and in its "RF" file; no message has two numbers.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "calls/bbs_dialogue.h"
#include "app/memory_station.h"
#include "app/station_select.h"
#include "app/station.h"
#include "platform/errors.h"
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
constexpr size_t kHeaderBytes = 8;
constexpr int kMaxLines = 96;

// The characters of a field as the list line holds them at a 1-based column.
KVT_FUZZ_CHECK std::string column(std::string_view line, int col, size_t width) {
  const auto from = static_cast<size_t>(col - 1);
  return from >= line.size() ? std::string() : std::string(line.substr(from, width));
}

struct Setup {
  SoftwareProfile profile;
  std::vector<int> existing;  // live headers with their texts
  bool faultyDisk = false;
  bool largeIndex = false;  // the index of nearly 9999 records
};

// The buffer of the large index, handed from one input to the next: its
// 1.3 MB are allocated (and their pages touched) once per process instead
// of once per input, which cost more than the rest of such an input. Every
// input still fills it from scratch.
std::string& largeIndexBuffer() {
  static std::string bytes;
  return bytes;
}

void putExisting(RecordFile& index, MemoryStation& ms, Setup& s, int n) {
  MessageHeader h;
  h.type = "P";
  h.from = "IK2ABC";
  h.title = "gia' qui " + std::to_string(n);
  h.number = static_cast<float>(n);
  writeHeader(index, n, h);
  ms.dir.put(messageFileName(n), "testo\r\n");
  s.existing.push_back(n);
}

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
  const int width = data[7] & 0x0F;
  p.numberWidth = width <= 9 ? width : 0;
  Station& st = ms.station;
  st.config.profiles = {p};
  ScheduleEntry e;
  e.bbsCall = kBbsCall;
  e.software = p.name;
  st.schedule.entries = {e};
  st.schedule.entryCount = 1;
  st.schedule.currentEntry = 1;
  ms.clock.setWall(WallTime{2026, 3, 5, 10, 0, 0});

  const uint8_t kind = data[6];
  ControlRecord c;
  if (kind >= 0xFC) {
    // Numbers near the end: the file holds 9984 to 9996 records, the last
    // one live. (Rare: a file of this size costs more than the rest of an
    // input.)
    const int last = 9984 + kind % 4 * 4;
    std::string bytes = std::move(largeIndexBuffer());
    bytes.reserve(static_cast<size_t>(kMaxMessageNumber) * RecordFile::kRecordSize);
    bytes.assign(static_cast<size_t>(last - 1) * RecordFile::kRecordSize, '\0');
    ms.dir.put(kIndexName, std::move(bytes));
    s.largeIndex = true;
    c.number = static_cast<float>(last);
  } else {
    ms.dir.put(kIndexName, "\r\n");
  }
  std::unique_ptr<RecordFile> index;
  if (ms.dir.openRecords(kIndexName, index) != 0) fuzz::fail("registration: no index");
  if (kind >= 0xFC) {
    putExisting(*index, ms, s, static_cast<int>(c.number));
  } else {
    const int existing = kind % 8;
    for (int n = 2; n <= existing + 1; ++n) putExisting(*index, ms, s, n);
    c.number = static_cast<float>(existing > 0 ? existing + 1 : 0);
    if (kind >= 0x40) {
      const float damaged[] = {std::numeric_limits<float>::quiet_NaN(), -5.0f, std::numeric_limits<float>::infinity(),
                               c.number + 50, 1.0f, 1e30f};
      c.number = damaged[(kind >> 3) % std::size(damaged)];
    }
  }
  writeControl(*index, c);
  index->close();

  selectEntryOf(st);
  testing::records(st.call).callActive = true;
  testing::enterStep(st.call, Step::Listing);
  st.wire.setReceive(ReceiveMode::On);
  const int disk = data[7] >> 4;
  s.faultyDisk = disk >= 8;
  if (disk >= 12) ms.files.diskFullAfter((disk - 12) * 400 + 100);
  // One failed write in the text of one of the first new messages (the
  // disk full for that moment only).
  if (disk >= 8 && disk < 12) {
    int64_t bytes = 0;
    ms.dir.length(kIndexName, bytes);
    const auto records = static_cast<int>((bytes + 127) / 128);
    ms.files.failWrite(messageFileName(std::max(records, 1) + 1 + (disk - 8)), kErrDiskFull, 1);
  }
  testing::startList(st.call);
  return s;
}

// Record n of the index as a read gives it, taken from the bytes in memory
// (no record file opened for every check).
KVT_FUZZ_CHECK RecordFile::Record recordOf(MemoryStation& ms, int n) {
  if (!ms.dir.exists(kIndexName)) fuzz::fail("registration: no index");
  const std::string_view bytes = ms.dir.view(kIndexName);
  RecordFile::Record r{};
  const size_t at = static_cast<size_t>(n - 1) * RecordFile::kRecordSize;
  if (at < bytes.size()) std::memcpy(r.data(), bytes.data() + at, std::min(RecordFile::kRecordSize, bytes.size() - at));
  return r;
}

// Decoded into one record kept for the checks, whose strings keep their
// buffers: valid until the next call (every field is overwritten by each).
KVT_FUZZ_CHECK const IndexRecord& decoded(MemoryStation& ms, int n) {
  static IndexRecord r;
  decodeRecordInto(recordOf(ms, n), r);
  return r;
}

KVT_FUZZ_CHECK const MessageHeader& header(MemoryStation& ms, int n) { return decoded(ms, n); }

KVT_FUZZ_CHECK const ControlRecord& control(MemoryStation& ms) { return decoded(ms, 1); }

KVT_FUZZ_CHECK int recordsHeld(MemoryStation& ms) {
  if (!ms.dir.exists(kIndexName)) fuzz::fail("registration: no index");
  const auto size = RecordFile::kRecordSize;
  return static_cast<int>((ms.dir.view(kIndexName).size() + size - 1) / size);
}

// The number the read command carries, as the line shows it.
KVT_FUZZ_CHECK void checkBbsNumber(const SoftwareProfile& p, std::string_view cut, const std::string& number) {
  if (p.numberWidth == 0) {
    if (number != cut.substr(0, 5) || !isMessageLine(number)) fuzz::fail("registration: the BBS number is not the line's start");
    return;
  }
  const std::string_view field = cut.substr(0, std::min(cut.size(), static_cast<size_t>(p.numberWidth)));
  const size_t at = field.find(number);
  const bool digits = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || at == std::string_view::npos || field.substr(0, at).find_first_not_of(' ') != std::string_view::npos ||
      field.substr(at + number.size()).find_first_not_of(' ') != std::string_view::npos)
    fuzz::fail("registration: the BBS number is not the digits of the line's number columns");
}

// The header registered for this list line.
KVT_FUZZ_CHECK void checkHeader(MemoryStation& ms, const SoftwareProfile& p, std::string_view cut, int n) {
  const MessageHeader& h = header(ms, n);
  if (h.status != "D" || h.number != static_cast<float>(n)) fuzz::fail("registration: a new header is live or misnumbered");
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

KVT_FUZZ_CHECK const ListedMessage* waitingFor(const Registration& reg, const std::string& bbsNumber) {
  for (const ListedMessage& m : reg.waiting) {
    if (m.bbsNumber == bbsNumber) return &m;
  }
  return nullptr;
}

// After a list line: at most one new waiting message, with the line and
// its number; with a free slot for it, the number past every record, a
// header from the line's columns and the ControlRecord moved on.
KVT_FUZZ_CHECK void checkListLine(MemoryStation& ms, const Setup& s, const std::string& line, int slots, size_t waiting,
                                  int records) {
  const Station& st = ms.station;
  if (st.reg.listIndex < 1 || st.reg.listIndex > Registration::kSlots + 1) fuzz::fail("registration: list index out of range");
  if (st.reg.readIndex < 1 || st.reg.readIndex > st.reg.listIndex) fuzz::fail("registration: read index out of range");
  if (st.reg.waiting.size() == waiting) {
    if (st.reg.listIndex != slots) fuzz::fail("registration: a slot without a waiting message");
    return;
  }
  if (st.reg.waiting.size() != waiting + 1) fuzz::fail("registration: more than one message for a line");
  const ListedMessage& m = st.reg.waiting.back();
  const std::string cut = line.substr(0, 80);
  checkBbsNumber(s.profile, cut, m.bbsNumber);
  if (m.listLine != cut) fuzz::fail("registration: the waiting message is not its list line");
  if (waitingFor(st.reg, m.bbsNumber) != &m) fuzz::fail("registration: a message listed twice waits twice");
  if (st.reg.listIndex == slots) {
    if (m.local != 0) fuzz::fail("registration: a number given without a slot");
    return;
  }
  if (st.reg.listIndex != slots + 1) fuzz::fail("registration: more than one slot for a line");
  const auto slot = static_cast<size_t>(slots);
  const int n = st.reg.localNumbers[slot];
  if (n != std::max(records, 1) + 1 || n > kMaxMessageNumber || m.local != n)
    fuzz::fail("registration: not the number past the last record");
  if (st.reg.bbsNumbers[slot] != m.bbsNumber) fuzz::fail("registration: the slot's BBS number is not the message's");
  checkHeader(ms, s.profile, cut, n);
  const ControlRecord& c = control(ms);
  if (lastNumberOf(c) != n || c.dirtyFlag != "1") fuzz::fail("registration: control record not moved on");
}

// The answer to a read says the BBS has no such message: nothing but empty
// lines, or a first line that is not empty beginning with the refusal text.
bool refusal(const SoftwareProfile& profile, const std::string& text) {
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find("\r\n", from);
    const std::string line = text.substr(from, end - from);
    if (!line.empty()) return !profile.refuseText.empty() && line.rfind(profile.refuseText, 0) == 0;
    from = end + 2;
  }
  return true;
}

// After the lines: the stored headers untouched, each slot live only with
// its whole text and then no longer waiting, the "RF" file in step.
KVT_FUZZ_CHECK void checkAfterCall(MemoryStation& ms, const Setup& s, const std::vector<MessageHeader>& before,
                                   const std::vector<std::string>& texts, const std::vector<bool>& ended) {
  const Station& st = ms.station;
  for (size_t i = 0; i < s.existing.size(); ++i) {
    if (encodeRecord(header(ms, s.existing[i])) != encodeRecord(before[i])) fuzz::fail("registration: a stored header was overwritten");
  }
  // Each slot: live only with its whole text, then no longer waiting; else
  // waiting under its number.
  for (int slot = 1; slot < st.reg.listIndex; ++slot) {
    const auto at = static_cast<size_t>(slot);
    const int n = st.reg.localNumbers[at];
    const std::string& bbsNumber = st.reg.bbsNumbers[at];
    for (int other = 1; other < slot; ++other) {
      if (st.reg.bbsNumbers[static_cast<size_t>(other)] == bbsNumber) fuzz::fail("registration: a message in two slots");
    }
    const ListedMessage* w = waitingFor(st.reg, bbsNumber);
    if (ended[at] && refusal(s.profile, texts[at])) {
      // The BBS no longer holds it: nothing kept, and it waits no more.
      if (!isDeleted(header(ms, n))) fuzz::fail("registration: a refused read turned live");
      if (!s.faultyDisk && ms.dir.exists(messageFileName(n))) fuzz::fail("registration: the text of a refused read is kept");
      if (w != nullptr && w->local == n) fuzz::fail("registration: a refused read still waits");
      continue;
    }
    if (isDeleted(header(ms, n))) {
      if (w == nullptr || w->local != n) fuzz::fail("registration: a message not stored whole does not wait");
      if (ended[at] && ms.dir.exists(messageFileName(n))) fuzz::fail("registration: the text of a message not stored is kept");
      if (ended[at] && !s.faultyDisk) fuzz::fail("registration: a text read whole on a healthy disk did not turn live");
      continue;
    }
    if (!ended[at] || ms.dir.contents(messageFileName(n)) != texts[at]) fuzz::fail("registration: a header live without its whole text");
    if (w != nullptr) fuzz::fail("registration: a message stored whole still waits");
  }
  // The "RF" file holds every waiting message (and, until the bye rewrites
  // it, those stored since); after the bye exactly the waiting ones.
  if (!s.faultyDisk) {
    std::vector<ListedMessage> file;
    if (loadReadQueue(ms.dir, kBbsCall, file) != 0) fuzz::fail("registration: the waiting file is unreadable");
    for (const ListedMessage& m : st.reg.waiting) {
      // The file keeps CR, LF and Ctrl-Z of a list line as blanks.
      std::string line = m.listLine;
      std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n' || c == '\x1a'; }, ' ');
      const bool there = std::any_of(file.begin(), file.end(), [&](const ListedMessage& f) {
        return f.bbsNumber == m.bbsNumber && f.listLine == line;
      });
      if (!there) fuzz::fail("registration: a waiting message is not in its file");
    }
    if (st.call.step() == Step::Idle && file.size() != st.reg.waiting.size()) fuzz::fail("registration: the bye left the waiting file stale");
    if (st.call.step() == Step::Idle && control(ms).dirtyFlag != "0") fuzz::fail("registration: the batch did not close");
  }
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(list_registration) {
  using namespace kvt;
  if (size < kHeaderBytes) return 0;
  MemoryStation ms;
  Station& st = ms.station;
  const Setup s = setUp(ms, data);
  std::vector<MessageHeader> before;
  for (int n : s.existing) before.push_back(header(ms, n));

  const std::string_view input(reinterpret_cast<const char*>(data + kHeaderBytes), size - kHeaderBytes);
  // What the BBS sent as the text of each slot, and whether a prompt ended it.
  std::vector<std::string> texts(Registration::kSlots + 1);
  std::vector<bool> ended(Registration::kSlots + 1, false);
  size_t from = 0;
  for (int lines = 0; from < input.size() && st.call.step() != Step::Idle && lines < kMaxLines; ++lines) {
    const size_t cr = input.find('\r', from);
    const size_t end = cr == std::string_view::npos ? input.size() : cr;
    const std::string line(input.substr(from, end - from));
    from = end + 1;
    const int slots = st.reg.listIndex;
    const size_t waiting = st.reg.waiting.size();
    const int records = recordsHeld(ms);
    const bool prompt = line.find(kPromptText) != std::string::npos;
    if (st.call.step() == Step::Listing && !prompt) {
      testing::listLine(st.call, line);
    } else {
      const int reading = st.reg.textSlot;
      if (prompt && reading != 0) ended[static_cast<size_t>(reading)] = true;
      if (!prompt && reading != 0) texts[static_cast<size_t>(reading)] += line + "\r\n";
      if (st.call.step() == Step::Listing) {
        testing::listLine(st.call, line);
      } else {
        testing::readLine(st.call, line);
      }
      if (st.reg.listIndex != slots || st.reg.waiting.size() > waiting) fuzz::fail("registration: a message taken after the list");
      continue;
    }
    checkListLine(ms, s, line, slots, waiting, records);
  }

  checkAfterCall(ms, s, before, texts, ended);
  if (s.largeIndex) largeIndexBuffer() = ms.dir.take(kIndexName);
  return 0;
}
