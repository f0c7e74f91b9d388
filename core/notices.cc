#include "core/notices.h"

#include "core/draw.h"
#include "core/station.h"

namespace kvt {

void showNotices(Station& station) {
  Screen& screen = station.io.screen;
  const int row = screen.row(), col = screen.col();
  const Attr attr = screen.attr();
  if (!station.loop.configNotice.empty()) writeNoticeRow(screen, 24, station.loop.configNotice);
  writeNoticeRow(screen, 25, station.loop.portNotice);
  screen.locate(row, col);
  screen.setAttr(attr);
}

}  // namespace kvt
