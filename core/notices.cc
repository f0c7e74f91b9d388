#include "core/notices.h"

#include "core/draw.h"
#include "core/station.h"

namespace kvt {

void showNotices(Station& station) {
  Screen& screen = station.io.screen;
  const int row = screen.row(), col = screen.col();
  const Attr attr = screen.attr();
  // A full base matters more than a start-up remark about the files.
  const std::string& row24 =
      station.housekeeping.fullNotice.empty() ? station.loop.configNotice : station.housekeeping.fullNotice;
  if (!row24.empty()) writeNoticeRow(screen, 24, row24);
  writeNoticeRow(screen, 25, station.loop.portNotice);
  screen.locate(row, col);
  screen.setAttr(attr);
}

}  // namespace kvt
