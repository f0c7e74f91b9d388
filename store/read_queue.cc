/*
 * Keeps the queue of listed messages of a BBS in its "RF" file, one line each: local number, BBS
 * number and list line, parted by ":". Encoding and decoding mirror each other, and loading,
 * saving and appending are built on them. A save replaces the whole file through a temporary one,
 * while an append adds a single line in place. The number escaping also serves the "AF" file.
 */
#include "store/read_queue.h"

#include <memory>

#include "platform/errors.h"
#include "store/pending_lists.h"

namespace kvt {
namespace {

// One name for the queues of every BBS, so two saves must not overlap.
constexpr const char* kTempName = "KVTRF.TMP";

// CR, LF and Ctrl-Z would end the line in the file: they are kept as blanks.
char safeChar(char c) { return c == '\r' || c == '\n' || c == '\x1a' ? ' ' : c; }

void appendSafeText(std::string& out, std::string_view text) {
  for (char c : text) out.push_back(safeChar(c));
}


// Stops at the first failed line. The sync comes last, so that the lines are on disk before the
// caller renames the file.
int writeAll(FileWriter& out, const std::vector<ListedMessage>& queue) {
  for (const ListedMessage& m : queue) {
    const int err = out.writeLine(encodeListedMessage(m));
    if (err != 0) return err;
  }
  return out.sync();
}

// Closes even after a failure, and lets the earlier error win over one from the close.
int closeAfter(FileWriter& out, int err) {
  const int closeErr = out.close();
  return err != 0 ? err : closeErr;
}

}  // namespace

// The BBS number field ends at a ":", so a ":" in the number (a list line
// whose forgiven first column holds one) is written %3A, and "%" itself %25.
void appendEscapedNumber(std::string& out, std::string_view number) {
  for (char raw : number) {
    const char c = safeChar(raw);
    if (c == ':') {
      out += "%3A";
    } else if (c == '%') {
      // Without this, a number that really holds "%3A" would be read back as ":". It is written
      // "%253A" instead.
      out += "%25";
    } else {
      out.push_back(c);
    }
  }
}

// A single pass from left to right, so "%253A" gives "%3A" and is not decoded twice. A "%" that
// starts neither sequence stands for itself.
std::string unescapedNumber(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '%' && field.substr(i, 3) == "%3A") {
      out.push_back(':');
      i += 2;
    } else if (field[i] == '%' && field.substr(i, 3) == "%25") {
      out.push_back('%');
      i += 2;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

std::string readQueueName(std::string_view bbsCall) { return listFileName("RF", bbsCall); }

std::string encodeListedMessage(const ListedMessage& m) {
  // One string, sized once: this runs for every message listed.
  std::string out = std::to_string(m.local < 0 ? 0 : m.local);
  // The worst case: two ":" and every character of the number escaped to three.
  out.reserve(out.size() + 2 + 3 * m.bbsNumber.size() + m.listLine.size());
  out += ':';
  appendEscapedNumber(out, m.bbsNumber);
  out += ':';
  appendSafeText(out, m.listLine);
  return out;
}

// At most nine digits are taken, so the local number cannot overflow a 32-bit int. Just the first
// two ":" split the line: "12:1%3A2:a:b" gives 12, "1:2" and "a:b". out is untouched when the line
// is refused.
bool decodeListedMessage(std::string_view line, ListedMessage& out) {
  const size_t first = line.find(':');
  if (first == std::string_view::npos || first == 0 || first > 9) return false;
  const size_t second = line.find(':', first + 1);
  if (second == std::string_view::npos || second == first + 1) return false;
  int local = 0;
  for (size_t i = 0; i < first; ++i) {
    const char c = line[i];
    if (c < '0' || c > '9') return false;
    local = local * 10 + (c - '0');
  }
  out.local = local;
  out.bbsNumber = unescapedNumber(line.substr(first + 1, second - first - 1));
  out.listLine = std::string(line.substr(second + 1));
  return true;
}

// A missing file is an empty queue, not an error. Lines that do not decode are skipped, but stay
// in the file until the next save.
int loadReadQueue(Files& files, std::string_view bbsCall, std::vector<ListedMessage>& out) {
  out.clear();
  const std::string name = readQueueName(bbsCall);
  if (!files.exists(name)) return kOk;
  std::unique_ptr<TextReader> in;
  const int err = openAppendedText(files, name, in);
  if (err != 0) return err;
  while (!in->atEnd()) {
    ListedMessage m;
    if (decodeListedMessage(in->nextLine(), m)) out.push_back(std::move(m));
  }
  return kOk;
}

int saveReadQueue(Files& files, std::string_view bbsCall, const std::vector<ListedMessage>& queue) {
  const std::string name = readQueueName(bbsCall);
  // An empty queue is stored as no file at all.
  if (queue.empty()) return files.exists(name) ? files.remove(name) : kOk;
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(kTempName, Files::Mode::Create, out);
  if (err != 0) return err;
  err = closeAfter(*out, writeAll(*out, queue));
  // The old file stays whole until the new one is: a full disk keeps it.
  if (err == 0) err = files.rename(kTempName, name);
  if (err != 0) files.remove(kTempName);
  return err;
}

int appendReadQueue(Files& files, std::string_view bbsCall, const ListedMessage& m) {
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(readQueueName(bbsCall), Files::Mode::Append, out);
  if (err != 0) return err;
  err = out->writeLine(encodeListedMessage(m));
  // Synced before returning, so a reported success means the line was handed to the disk.
  if (err == 0) err = out->sync();
  return closeAfter(*out, err);
}

}  // namespace kvt
