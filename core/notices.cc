#include "core/notices.h"

#include <algorithm>

#include "core/draw.h"
#include "platform/errors.h"

namespace kvt {

void showNotices(Screen& screen, const Notices& notices) {
  const int row = screen.row(), col = screen.col();
  const Attr attr = screen.attr();
  // A directory that takes no writes matters most (no call starts), then a
  // full base, a full disk, an error log that cannot be written, a silent
  // radio path, then a start-up remark about the files.
  const std::string& row24 = !notices.store.empty()      ? notices.store
                             : !notices.full.empty()     ? notices.full
                             : !notices.disk.empty()     ? notices.disk
                             : !notices.errorLog.empty() ? notices.errorLog
                             : !notices.radio.empty()    ? notices.radio
                                                         : notices.config;
  if (!row24.empty()) writeNoticeRow(screen, 24, row24);
  writeNoticeRow(screen, 25, notices.port);
  screen.locate(row, col);
  screen.setAttr(attr);
}

std::string fitPathNotice(const std::string& text, std::string_view path) {
  constexpr size_t kWidth = Screen::kCols - 1;
  constexpr std::string_view kCut = "...";
  // A short path ("/dev/pts/9") is read whole or not at all.
  constexpr size_t kLongPath = 24;
  const size_t at = path.size() < kLongPath ? std::string::npos : text.find(path);
  if (text.size() <= kWidth || at == std::string::npos) return text;
  const size_t over = text.size() - kWidth;
  // As much of the path's end as fits, but never less than its last name
  // (with its "/"): what follows the path may then be cut by the row.
  const size_t slash = path.rfind('/');
  const size_t name = slash == std::string_view::npos ? path.size() : path.size() - slash;
  const size_t fits = path.size() > over + kCut.size() ? path.size() - over - kCut.size() : 0;
  const size_t keep = std::max(fits, name);
  if (keep + kCut.size() >= path.size()) return text;
  std::string out = text.substr(0, at);
  out += kCut;
  out += path.substr(path.size() - keep);
  out += text.substr(at + path.size());
  return out;
}

namespace {

void noteNotStored(Notices& notices, int err, const char* what) {
  notices.disk = std::string(err == kErrDiskFull ? "Disco pieno: " : "Errore su disco: ") + what;
}

}  // namespace

void noteMessageNotStored(Notices& notices, int err) { noteNotStored(notices, err, "messaggi non salvati"); }
void noteFileNotStored(Notices& notices, int err) { noteNotStored(notices, err, "file non salvati"); }
void noteRequestsNotStored(Notices& notices, int err) { noteNotStored(notices, err, "richieste non salvate"); }

void noteStoredWhole(Notices& notices) { notices.disk.clear(); }

}  // namespace kvt
