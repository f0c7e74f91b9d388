#include "core/notices.h"

#include "core/draw.h"
#include "core/station.h"
#include "platform/errors.h"

namespace kvt {

void showNotices(Station& station) {
  Screen& screen = station.io.screen;
  const int row = screen.row(), col = screen.col();
  const Attr attr = screen.attr();
  // A directory that takes no writes matters most (no call starts), then a
  // full base, a full disk, an error log that cannot be written, a silent
  // radio path, then a start-up remark about the files.
  const LoopState& loop = station.loop;
  const std::string& row24 = !loop.storeNotice.empty()                 ? loop.storeNotice
                             : !station.housekeeping.fullNotice.empty() ? station.housekeeping.fullNotice
                             : !loop.diskNotice.empty()                 ? loop.diskNotice
                             : !loop.errorLogNotice.empty()             ? loop.errorLogNotice
                             : !loop.radioNotice.empty()                ? loop.radioNotice
                                                                        : loop.configNotice;
  if (!row24.empty()) writeNoticeRow(screen, 24, row24);
  writeNoticeRow(screen, 25, station.loop.portNotice);
  screen.locate(row, col);
  screen.setAttr(attr);
}

namespace {

void noteNotStored(Station& station, int err, const char* what) {
  station.loop.diskNotice = std::string(err == kErrDiskFull ? "Disco pieno: " : "Errore su disco: ") + what;
}

}  // namespace

void noteMessageNotStored(Station& station, int err) { noteNotStored(station, err, "messaggi non salvati"); }
void noteFileNotStored(Station& station, int err) { noteNotStored(station, err, "file non salvati"); }

void noteStoredWhole(Station& station) { station.loop.diskNotice.clear(); }

}  // namespace kvt
