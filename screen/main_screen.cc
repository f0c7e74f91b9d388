#include "screen/main_screen.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/draw.h"
#include "platform/cp437.h"
#include "screen/next_call_line.h"
#include "screen/traffic_monitor.h"

namespace kvt {

namespace {

constexpr const char* kTitle = "Upload/Dowload automatico dei messaggi/files ";
// 34 characters, so the version text follows "Versione " directly.
constexpr const char* kCredit = "(C) KVT station team  -  Versione ";

constexpr std::array<int, 6> kSeparatorColumns{12, 22, 27, 30, 35, 44};
constexpr int kLastCellColumn = 44;

// The large letters of the banner: '#' is one upper half block (223). Eleven
// rows, centred in the 15 x 73 inside of the frame (rows 5-19, columns 4-76).
constexpr int kBannerTop = 7;
constexpr int kBannerLeft = 16;
constexpr std::array<const char*, 11> kBanner{
    "###       ###   ###         ###   ###############",
    "###      ###    ###         ###   ###############",
    "###    ###       ###       ###          ###      ",
    "###  ###         ###       ###          ###      ",
    "### ###           ###     ###           ###      ",
    "######            ###     ###           ###      ",
    "### ###            ###   ###            ###      ",
    "###  ###           ###   ###            ###      ",
    "###    ###          ### ###             ###      ",
    "###      ###         #####              ###      ",
    "###       ###         ###               ###      ",
};

void drawTrafficFrame(Screen& screen) {
  // Converted once: the frame is drawn at every full redraw.
  static const std::string top = cp437FromUtf8("╔══════════╤═════════╤════╤══╤════╤════════╤═══════════════════════════════════╗");
  static const std::string heading =
      cp437FromUtf8("║    DA    │   PER   │ NF │NS│TIPO│  ORA   │     PACCHETTI INFORMATIVI         ║");
  static const std::string rule = cp437FromUtf8("╠══════════╪═════════╪════╪══╪════╪════════╪═══════════════════════════════════╣");
  static const std::string bottom = cp437FromUtf8("╚══════════╧═════════╧════╧══╧════╧════════╧═══════════════════════════════════╝");
  // A row of the table with its bars, written whole: the frame is only drawn
  // onto a cleared screen, so the blanks between the bars are what those
  // cells already hold, and one write a row is cheaper than one a bar.
  static const std::string middle = [] {
    std::string row(Screen::kCols, ' ');
    row.front() = row.back() = cp437FromUtf8("║")[0];
    for (int col : kSeparatorColumns) row[static_cast<size_t>(col - 1)] = cp437FromUtf8("│")[0];
    return row;
  }();
  screen.writeAt(3, 1, top, Attr::Normal);
  screen.writeAt(4, 1, heading, Attr::Normal);
  screen.writeAt(5, 1, rule, Attr::Normal);
  for (int row = 6; row <= 20; ++row) screen.writeAt(row, 1, middle, Attr::Normal);
  screen.writeAt(21, 1, bottom, Attr::Normal);
}

// The rows in use, as the table holds them: no arrow, no sequence text, no
// information text (those are only ever on screen). A text longer than its
// cell runs on under the cells drawn after it, but never past the last
// separator.
void redrawTrafficRows(Screen& screen, const TrafficTable& table) {
  static const std::string doubleBar = cp437FromUtf8("║");
  static const std::string singleBar = cp437FromUtf8("│");
  for (int i = 1; i <= TrafficTable::kRows; ++i) {
    const TrafficRow& r = table.rows[static_cast<size_t>(i)];
    if (r.source.empty()) break;
    const int y = i + 5;
    RowPainter row(screen, y, kLastCellColumn);
    row.write(1, doubleBar, Attr::Normal);
    row.write(3, r.source, Attr::Normal);
    row.write(12, singleBar, Attr::Normal);
    row.write(13, r.destination, Attr::Normal);
    row.write(22, singleBar, Attr::Normal);
    row.write(23, frameCountText(r.frameCount), Attr::Normal);
    row.write(27, singleBar, Attr::Normal);
    row.write(30, singleBar, Attr::Normal);
    row.write(31, r.frameType, Attr::Normal);
    row.write(35, singleBar, Attr::Normal);
    row.write(36, r.lastHeard, Attr::Normal);
    row.write(44, singleBar, Attr::Normal);
    row.paint(screen);
  }
}

void drawBanner(Screen& screen) {
  const std::string horizontal = cp437FromUtf8("═");
  std::string top = cp437FromUtf8("╔");
  std::string bottom = cp437FromUtf8("╚");
  for (int i = 0; i < 75; ++i) {
    top += horizontal;
    bottom += horizontal;
  }
  top += cp437FromUtf8("╗");
  bottom += cp437FromUtf8("╝");
  screen.writeAt(3, 2, top, Attr::Normal);
  const std::string bar = cp437FromUtf8("║");
  for (int row = 4; row <= 19; ++row) {
    screen.writeAt(row, 2, bar, Attr::Normal);
    screen.writeAt(row, 78, bar, Attr::Normal);
  }
  screen.writeAt(20, 2, bottom, Attr::Normal);
  // Runs of the half block only: the blanks between them stay untouched.
  for (size_t r = 0; r < kBanner.size(); ++r) {
    const std::string_view pattern = kBanner[r];
    size_t pos = 0;
    while ((pos = pattern.find('#', pos)) != std::string_view::npos) {
      size_t end = pattern.find_first_not_of('#', pos);
      if (end == std::string_view::npos) end = pattern.size();
      screen.writeAt(kBannerTop + static_cast<int>(r), kBannerLeft + static_cast<int>(pos),
                     std::string(end - pos, '\xDF'), Attr::Normal);
      pos = end;
    }
  }
}

}  // namespace

const std::string& keyLegend() {
  // Built once: it is drawn at every full redraw.
  static const std::string legend =
      std::string("      H(elp)   Esc(ape)   L(ist)    I(ns)    M(ail)       ") + '\x18' + "      " + '\x19' +
      "     +      - ";
  return legend;
}

void drawMainScreen(Screen& screen, Wire& wire, TrafficMonitor monitor, const Schedule& schedule, const NextCall& next,
                    std::string_view version) {
  screen.clear();
  writeClipped(screen, 1, 20, kTitle, Attr::Bright);
  {
    // The credit and the version as one text, put together on the stack:
    // only what fits on the row is ever shown.
    constexpr int kCreditColumn = 19;
    constexpr size_t kRoom = Screen::kCols - kCreditColumn + 1;
    char credit[kRoom];
    const std::string_view fixed(kCredit);
    const size_t shown = std::min(version.size(), kRoom - fixed.size());
    std::memcpy(credit, fixed.data(), fixed.size());
    std::memcpy(credit + fixed.size(), version.data(), shown);
    writeClipped(screen, 2, kCreditColumn, std::string_view(credit, fixed.size() + shown), Attr::Bright);
  }
  if (monitor.shown()) {
    drawTrafficFrame(screen);
    redrawTrafficRows(screen, monitor.table());
  } else {
    drawBanner(screen);
  }
  // The status area: the key legend, the next-call line, the frame rate.
  writeClipped(screen, 23, 1, keyLegend(), Attr::Reverse);
  drawNextCallLine(screen, wire, schedule, next);
  monitor.updateFrameRate();
}

}  // namespace kvt
