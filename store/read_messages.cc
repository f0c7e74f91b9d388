#include "store/read_messages.h"

#include <memory>

#include "platform/errors.h"
#include "store/expiry.h"
#include "store/pending_lists.h"
#include "store/read_queue.h"

namespace kvt {
namespace {

constexpr const char* kTempName = "KVTAF.TMP";

int rewrite(Files& files, const std::string& name, const std::vector<ReadMessage>& kept) {
  if (kept.empty()) return files.exists(name) ? files.remove(name) : kOk;
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(kTempName, Files::Mode::Create, out);
  if (err != kOk) return err;
  for (size_t i = 0; err == kOk && i < kept.size(); ++i) err = out->writeLine(encodeReadMessage(kept[i]));
  if (err == kOk) err = out->sync();
  const int closeErr = out->close();
  if (err == kOk) err = closeErr;
  // The old file stays whole until the new one is. The rename needs no
  // directory sync of its own: the old file holds every line of the new one
  // (a rewrite only drops expired, surplus and damaged lines), and the next
  // load rewrites it again, so a cut that keeps the old name costs nothing.
  if (err == kOk) err = files.renameUnsynced(kTempName, name);
  if (err != kOk) files.remove(kTempName);
  return err;
}

}  // namespace

std::string readMessagesName(std::string_view bbsCall) { return listFileName("AF", bbsCall); }

std::string encodeReadMessage(const ReadMessage& m) {
  std::string out = m.day.substr(0, 8);
  out += ':';
  appendEscapedNumber(out, m.bbsNumber);
  out += ':';
  appendEscapedNumber(out, m.bid);
  return out;
}

bool decodeReadMessage(std::string_view line, ReadMessage& out) {
  if (line.size() < 10 || line[8] != ':' || dayNumberOf(line.substr(0, 8)) < 0) return false;
  const size_t second = line.find(':', 9);
  if (second == std::string_view::npos || second == 9) return false;
  out.day = std::string(line.substr(0, 8));
  out.bbsNumber = unescapedNumber(line.substr(9, second - 9));
  out.bid = unescapedNumber(line.substr(second + 1));
  return true;
}

int loadReadMessages(Files& files, std::string_view bbsCall, std::string_view today, std::vector<ReadMessage>& out) {
  out.clear();
  const std::string name = readMessagesName(bbsCall);
  if (!files.exists(name)) return kOk;
  std::unique_ptr<TextReader> in;
  const int err = openAppendedText(files, name, in);
  if (err != kOk) return err;
  const int todayNumber = dayNumberOf(today);
  bool dropped = false;
  while (!in->atEnd()) {
    ReadMessage m;
    if (!decodeReadMessage(in->nextLine(), m)) {
      dropped = true;
      continue;
    }
    // A day in the future (a clock set back) is kept: it is not too old.
    if (todayNumber >= 0 && todayNumber - dayNumberOf(m.day) > kReadRememberDays) {
      dropped = true;
      continue;
    }
    out.push_back(std::move(m));
  }
  if (out.size() > kReadRememberMax) {
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out.size() - kReadRememberMax));
    dropped = true;
  }
  // A file that cannot be rewritten keeps its lines: read again next time.
  if (dropped) rewrite(files, name, out);
  return kOk;
}

int appendReadMessage(Files& files, std::string_view bbsCall, const ReadMessage& m) {
  return files.append(readMessagesName(bbsCall), encodeReadMessage(m) + "\r\n");
}

}  // namespace kvt
