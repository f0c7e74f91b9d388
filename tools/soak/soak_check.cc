// soak_check DIR: the consistency of the message base in DIR after a long
// run. Every live header has a non-empty text; headers are numbered as their
// records, consecutively up to the control record's last number; the batch is
// closed; no message of the BBS is stored twice (its list line is kept in the
// header's title and sender, and tncsim's bulletins carry their number in the
// title); a bulletin's text is the one the BBS sent for that number.
// Prints one line per finding and a summary; exits 1 when anything is wrong.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "platform/files.h"
#include "store/message_index.h"

namespace {

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soak_check DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  kvt::DiskFiles files(dir);
  std::unique_ptr<kvt::RecordFile> index;
  if (files.openRecords(kvt::kIndexName, index) != 0) {
    std::printf("base: cannot open KVT.MES\n");
    return 1;
  }
  kvt::ControlRecord control;
  if (kvt::readControl(*index, control) != 0) {
    std::printf("base: cannot read the control record\n");
    return 1;
  }
  int problems = 0;
  auto problem = [&](const std::string& text) {
    if (++problems <= 20) std::printf("base: %s\n", text.c_str());
  };
  const int last = kvt::lastNumberOf(control);
  struct stat st{};
  const std::string indexPath = files.resolve(kvt::kIndexName);
  const long long records = ::stat(indexPath.c_str(), &st) == 0 ? st.st_size / 128 : 0;
  if (control.dirtyFlag == "1") problem("the registration batch is still open");
  if (records < last) problem("KVT.MES holds " + std::to_string(records) + " records, last number " + std::to_string(last));
  int live = 0, deleted = 0, bulletins = 0;
  std::map<std::string, int> seen;  // sender + title -> first record
  for (int n = 2; n <= last; ++n) {
    kvt::MessageHeader h;
    if (kvt::readHeader(*index, n, h) != 0) {
      problem("record " + std::to_string(n) + " cannot be read");
      continue;
    }
    if (static_cast<int>(h.number) != n) {
      problem("record " + std::to_string(n) + " holds number " + std::to_string(h.number));
    }
    if (kvt::isDeleted(h)) {
      ++deleted;
      continue;
    }
    ++live;
    int64_t bytes = 0;
    const std::string name = kvt::messageFileName(n);
    if (files.length(name, bytes) != 0 || bytes == 0) {
      problem("live header " + std::to_string(n) + " without its text " + name);
      continue;
    }
    const std::string key = trimmed(h.from) + "|" + trimmed(h.title);
    const auto [at, fresh] = seen.emplace(key, n);
    if (!fresh) problem("message " + std::to_string(n) + " stored again (first as " + std::to_string(at->second) + "): " + key);
    // "Bollettino NNNNN di ..." must have the text "Bollettino numero NNNNN".
    const std::string title = trimmed(h.title);
    if (title.rfind("Bollettino ", 0) == 0) {
      ++bulletins;
      const std::string number = title.substr(11, title.find(' ', 11) - 11);
      std::unique_ptr<kvt::TextReader> text;
      if (files.openText(name, text) != 0 || text->content().find("Bollettino numero " + number + " ") == std::string::npos) {
        problem("message " + std::to_string(n) + " (" + title + ") has another text");
      }
    }
  }
  index->close();
  std::printf("base: last number %d, %d live (%d bulletins of the simulator), %d deleted, %s\n", last, live,
              bulletins, deleted, problems == 0 ? "consistent" : (std::to_string(problems) + " problems").c_str());
  return problems == 0 ? 0 : 1;
}
