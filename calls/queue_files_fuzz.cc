// Fuzz target: the queue files of a BBS ("MF", "DF", "UF" + call) as the
// station finds them when it selects the entry. The first byte: from 0xC0 a
// disk that fills up after (byte - 0xC0) * 64 bytes; the rest is the three
// files' contents, split at NUL bytes (MF, DF, UF). The entry is selected and
// a call runs against a scripted BBS that answers every command with its
// prompt, so each list is read and served: messages, uploads, downloads, the
// list, the bye.
//
// Checks: no crash, no stuck handler, commands bounded by the lists; every "U "/"D "
// request sent as a command (not as the text of an upload) is text of its
// list file; every message sent is one the
// queue named; the "MF" file afterwards names only numbers it named before.
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "calls/call.h"
#include "app/memory_station.h"
#include "app/station_select.h"
#include "app/station.h"
#include "store/message_index.h"
#include "store/pending_lists.h"
#include "store/test_profile.h"
#include "tools/fuzz/fuzz_target.h"
#include "app/test_call_station.h"

namespace kvt {
namespace {

constexpr const char* kPromptText = "BBS>";
constexpr const char* kBbsCall = "IW2BSR  ";
constexpr size_t kMaxInput = 2048;

// Queued messages in the index: number n goes to "IK<n>XYZ", so its send
// command names it.
void storeMessage(MemoryStation& ms, RecordFile& index, int n) {
  MessageHeader h;
  h.type = "P";
  h.from = "IK2ABC";
  h.to = "IK" + std::to_string(n) + "XYZ";
  h.atBbs = "@I";
  h.title = "Saluti " + std::to_string(n);
  h.number = static_cast<float>(n);
  writeHeader(index, n, h);
  ms.dir.put(messageFileName(n), "Ciao\r\n73\r\n");
}

// Every run of digits in text, as numbers (a loose reading of the "MF"
// lines, independent of the station's own).
KVT_FUZZ_CHECK std::set<long> digitRuns(std::string_view text) {
  std::set<long> out;
  for (size_t i = 0; i < text.size();) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
      ++i;
      continue;
    }
    long v = 0;
    size_t j = i;
    for (; j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) != 0; ++j) {
      if (v < 1000000) v = v * 10 + (text[j] - '0');
    }
    out.insert(v);
    i = j;
  }
  return out;
}

KVT_FUZZ_CHECK std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\r', from);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

void setUp(MemoryStation& ms, const std::string& mf, const std::string& df, const std::string& uf) {
  Station& st = ms.station;
  SoftwareProfile p = listTestProfile();
  p.promptText = kPromptText;
  st.config.profiles.push_back(p);
  st.config.myCall = "IK2ABC";
  st.config.tncKind = 'K';
  st.config.beep = 'N';
  ScheduleEntry e;
  e.bbsCall = kBbsCall;
  e.software = p.name;
  e.callMinSec = "0500";
  e.fromHour = "00";
  e.toHour = "23";
  st.schedule.entries.push_back(std::move(e));
  st.schedule.entryCount = 1;
  st.schedule.currentEntry = 1;
  st.stamps.date = "05/03/24";
  ms.clock.setWall(WallTime{2026, 3, 5, 10, 0, 0});

  ms.dir.put(kIndexName, "\r\n");
  std::unique_ptr<RecordFile> index;
  if (ms.dir.openRecords(kIndexName, index) != 0) fuzz::fail("queue files: no index to set up");
  for (int n = 2; n <= 4; ++n) storeMessage(ms, *index, n);
  ControlRecord c;
  c.number = 4.0f;
  writeControl(*index, c);
  index->close();
  ms.dir.put("REPORT.TXT", "riga uno\r\nriga due\r\n");
  ms.dir.put(listFileName("MF", kBbsCall), mf);
  ms.dir.put(listFileName("DF", kBbsCall), df);
  ms.dir.put(listFileName("UF", kBbsCall), uf);
  selectEntryOf(st);

  testing::records(st.call).callActive = true;
  testing::records(st.call).tncReady = true;
  testing::records(st.call).connectSent = true;
  st.wire.setReceive(ReceiveMode::On);
  testing::enterStep(st.call, Step::Command);
}

}  // namespace
}  // namespace kvt

KVT_FUZZ_TARGET(queue_files) {
  using namespace kvt;
  if (size < 1 || size > kMaxInput) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string parts[3];
  size_t from = 0;
  for (int i = 0; i < 3 && from <= rest.size(); ++i) {
    size_t end = i == 2 ? rest.size() : rest.find('\0', from);
    if (end == std::string_view::npos) end = rest.size();
    parts[i] = std::string(rest.substr(from, end - from));
    from = end + 1;
  }
  const std::string& mf = parts[0];
  const std::string& df = parts[1];
  const std::string& uf = parts[2];

  MemoryStation ms;
  Station& st = ms.station;
  setUp(ms, mf, df, uf);
  if (data[0] >= 0xC0) ms.files.diskFullAfter((data[0] - 0xC0) * 64);

  // The BBS: connected, then its prompt after every command. Enough prompts
  // for every line of the lists, and a few for the list, reads and bye. One
  // line at a time, so what the station sends in answer to each is known:
  // the answer to the prompt after a "U " is the file's text, whatever its
  // lines say, and is no command.
  const size_t prompts = std::min<size_t>(3 * (linesOf(rest).size() + 1) + 8, 400);
  std::vector<std::string> script = {"*** CONNECTED to IW2BSR\r"};
  for (size_t i = 0; i < prompts; ++i) script.emplace_back("IW2BSR BBS>\r");
  std::string commands;
  size_t scriptBytes = 0;
  for (const std::string& line : script) {
    if (!ms.link.isOpen()) break;
    const bool upload = st.call.step() == Step::Uploading;
    const size_t sentBefore = ms.link.written().size();
    ms.link.feed(line);
    scriptBytes += line.size();
    for (size_t guard = 0; guard <= scriptBytes && ms.link.hasIncoming() && ms.link.isOpen(); ++guard) {
      testing::serviceLink(st);
      if (st.reader.reading()) fuzz::fail("queue files: handler left marked as running");
    }
    if (st.wire.receive() == ReceiveMode::On && ms.link.isOpen() && ms.link.hasIncoming()) fuzz::fail("queue files: bytes left unread");
    if (!upload) commands += ms.link.written().substr(sentBefore);
  }

  // The commands are in proportion to the lists; an upload's text is its
  // file's, however long (KVT.LOG grows with the call that sends it).
  if (commands.size() > 4096 + 64 * size) fuzz::fail("queue files: output out of proportion to the lists");
  const std::set<long> queued = digitRuns(mf);
  for (const std::string& line : linesOf(commands)) {
    if (line.rfind("U ", 0) == 0 && uf.find(line.substr(2)) == std::string::npos) fuzz::fail("queue files: an upload the list did not hold");
    if (line.rfind("D ", 0) == 0 && df.find(line.substr(2)) == std::string::npos) fuzz::fail("queue files: a download the list did not hold");
    if (line.rfind("SP IK", 0) == 0) {
      const std::set<long> n = digitRuns(line);
      if (n.size() != 1 || queued.count(*n.begin()) == 0) fuzz::fail("queue files: a message sent that the queue did not name");
    }
  }
  const std::string mfName = listFileName("MF", kBbsCall);
  if (ms.dir.exists(mfName)) {
    for (long n : digitRuns(ms.dir.contents(mfName))) {
      if (queued.count(n) == 0) fuzz::fail("queue files: the queue gained a number");
    }
  }
  return 0;
}
