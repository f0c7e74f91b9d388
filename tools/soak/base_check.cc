/*
 * Compares a message base's index with its text files in one pass and gathers each discrepancy as
 * a line of text instead of stopping at the first. checkBase takes the last number from the
 * control record and walks the headers up to it; without a readable control record it returns at
 * once, since there is no range to walk. summary() condenses the counts, and an empty problem list
 * is what makes a base consistent.
 */
#include "tools/soak/base_check.h"

#include <sys/stat.h>

#include <map>
#include <memory>

#include "platform/files.h"
#include "store/message_index.h"

namespace soak {
namespace {

std::string trimmed(std::string s) {
  // For an empty or all-blank string find_last_not_of gives npos, and npos + 1 wraps to 0, so the
  // whole string goes.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

std::string BaseReport::summary() const {
  return "base: last number " + std::to_string(last) + ", " + std::to_string(live) + " live (" +
         std::to_string(bulletins) + " bulletins of the simulator), " + std::to_string(deleted) + " deleted, " +
         (consistent() ? std::string("consistent") : std::to_string(problems.size()) + " problems");
}

BaseReport checkBase(const std::string& dir) {
  BaseReport out;
  auto problem = [&](const std::string& text) { out.problems.push_back(text); };
  kvt::DiskFiles files(dir);
  std::unique_ptr<kvt::RecordFile> index;
  kvt::ControlRecord control;
  if (files.openRecords(kvt::kIndexName, index) != 0 || kvt::readControl(*index, control) != 0) {
    problem("cannot read the control record of KVT.MES");
    return out;
  }
  out.last = kvt::lastNumberOf(control);
  struct stat st{};
  const long long records = ::stat(files.resolve(kvt::kIndexName).c_str(), &st) == 0 ? st.st_size / 128 : 0;
  if (control.dirtyFlag == "1") problem("the registration batch is still open");
  if (records < out.last) {
    problem("KVT.MES holds " + std::to_string(records) + " records, last number " + std::to_string(out.last));
  }
  std::map<std::string, int> seen;  // sender and title -> first record
  // Headers begin at record 2: with last number 4 the loop reads 2, 3 and 4.
  for (int n = 2; n <= out.last; ++n) {
    const std::string at = std::to_string(n);
    kvt::MessageHeader h;
    if (kvt::readHeader(*index, n, h) != 0) {
      problem("record " + at + " cannot be read");
      continue;
    }
    if (static_cast<int>(h.number) != n) problem("record " + at + " holds number " + std::to_string(h.number));
    if (kvt::isDeleted(h)) {
      ++out.deleted;
      continue;
    }
    ++out.live;
    int64_t bytes = 0;
    const std::string name = kvt::messageFileName(n);
    if (files.length(name, bytes) != 0 || bytes == 0) {
      problem("live header " + at + " without its text " + name);
      continue;
    }
    const std::string title = trimmed(h.title);
    const std::string key = trimmed(h.from) + " " + title;
    const auto [first, fresh] = seen.emplace(key, n);
    // emplace keeps the existing entry, so a third copy is also reported against the first.
    if (!fresh) problem("message " + at + " stored again (first as " + std::to_string(first->second) + "): " + key);
    if (title.rfind("Bollettino ", 0) == 0) {
      ++out.bulletins;
      // "Bollettino " is 11 characters, so "Bollettino 10233 di IK2XY" gives "10233"; the blank
      // after the number in the search below stops 1023 from matching 10233.
      const std::string number = title.substr(11, title.find(' ', 11) - 11);
      std::unique_ptr<kvt::TextReader> text;
      if (files.openText(name, text) != 0 ||
          text->content().find("Bollettino numero " + number + " ") == std::string::npos) {
        problem("message " + at + " (" + title + ") has another text");
      }
    }
  }
  index->close();
  return out;
}

}  // namespace soak
