#include "screen/traffic_monitor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/draw.h"
#include "core/text.h"
#include "platform/cp437.h"
#include "platform/tone.h"
#include "screen/main_screen.h"

namespace kvt {

namespace {

struct FrameToken {
  std::string_view token;
  std::string_view type;
  bool info;
};

// Tested in this order: the one found last decides the type of the line.
constexpr std::array<FrameToken, 20> kTokens{{
    {"<UI", "UI", true},    {"<RR", "RR", false},    {"<RNR", "RNR", false}, {"<REJ", "REJ", false},
    {"<FRMR", "FRMR", false}, {"<I", "I", true},     {"<UA", "UA", false},   {"<DM", "DM", false},
    {"<C", "C", false},     {"<D", "D", false},      {"<ui", "ui", true},    {"<rr", "rr", false},
    {"<rnr", "rnr", false}, {"<rej", "rej", false},  {"<frmr", "frmr", false}, {"<i", "i", true},
    {"<ua", "ua", false},   {"<dm", "dm", false},    {"<c", "c", false},     {"<d", "d", false},
}};

constexpr char kArrow = 26;
constexpr int kLastCellColumn = 44;

// Where the frame-type token "<" + type occurs at or after from, or npos.
// A "<D" that only begins a "<DM" is no D token (the same in lower case).
size_t findToken(std::string_view line, std::string_view type, size_t from = 0) {
  const char follower = type == "D" ? 'M' : type == "d" ? 'm' : '\0';
  for (size_t pos = line.find('<', from); pos != std::string_view::npos; pos = line.find('<', pos + 1)) {
    if (line.substr(pos + 1, type.size()) != type) continue;
    const size_t after = pos + 1 + type.size();
    if (follower != '\0' && after < line.size() && line[after] == follower) continue;
    return pos;
  }
  return std::string_view::npos;
}

std::string rightAligned(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.insert(0, width - out.size(), ' ');
  return out;
}

// hh:mm:ss read as the number hhmmss; anything that is not a digit counts 0.
long hhmmss(std::string_view time) {
  long n = 0;
  for (char c : time) {
    if (c == ':') continue;
    n = n * 10 + ((c >= '0' && c <= '9') ? c - '0' : 0);
  }
  return n;
}

// The pieces of a header line, 0-based. A line that lacks one of them cannot
// be split into the columns of the table.
struct HeaderPieces {
  size_t sourceEnd = 0;  // the first ">" after the first character
  size_t colon = 0;      // the first ":" after it
  size_t seqBegin = 0;   // after the type text
  size_t seqEnd = 0;     // the first ">" after the token
};

bool splitHeader(std::string_view line, std::string_view type, HeaderPieces& out) {
  out.sourceEnd = line.find('>', 1);
  if (out.sourceEnd == std::string_view::npos) return false;
  out.colon = line.find(':', out.sourceEnd);
  if (out.colon == std::string_view::npos) return false;
  const size_t token = findToken(line, type);
  if (token == std::string_view::npos) return false;
  out.seqBegin = token + 1 + type.size();
  out.seqEnd = line.find('>', token + 1);
  return out.seqEnd != std::string_view::npos;
}

// Text at col (1-based) in a row of cells, cut at the row's end, blanks
// after it up to width.
void putField(uint8_t* cells, size_t rowSize, int col, std::string_view text, size_t width) {
  const size_t at = static_cast<size_t>(col - 1);
  const size_t room = rowSize - at;
  const size_t n = std::min(text.size(), room);
  std::memcpy(cells + at, text.data(), n);
  if (n < width) std::memset(cells + at + n, ' ', std::min(width, room) - n);
}

// The row as the general painter draws it, piece by piece: for a last-heard
// text of an unusual size, where the cells it leaves uncovered keep what they
// held.
void paintHeaderRowPieces(Screen& screen, int y, const TrafficRow& r, const std::string& destination,
                          std::string_view sequence, const std::string& frameType, uint8_t doubleBar,
                          uint8_t singleBar) {
  const std::string_view dbar(reinterpret_cast<const char*>(&doubleBar), 1);
  const std::string_view sbar(reinterpret_cast<const char*>(&singleBar), 1);
  RowPainter row(screen, y, kLastCellColumn);
  row.write(1, dbar, Attr::Normal);
  row.write(2, std::string_view(&kArrow, 1), Attr::Bright);
  row.write(3, padded(r.source, 9), Attr::Normal);
  row.write(12, sbar, Attr::Normal);
  row.write(13, padded(destination, 9), Attr::Normal);
  row.write(22, sbar, Attr::Normal);
  row.write(23, frameCountText(r.frameCount), Attr::Normal);
  row.write(27, sbar, Attr::Normal);
  row.write(28, rightAligned(sequence, 2), Attr::Normal);
  row.write(30, sbar, Attr::Normal);
  row.write(31, padded(frameType, 5), Attr::Normal);
  row.write(35, sbar, Attr::Normal);
  row.write(36, r.lastHeard, Attr::Normal);
  row.write(44, sbar, Attr::Normal);
  row.paint(screen);
}

// The frame-type tokens that occur in line, as bits of kTokens: one pass
// over the "<" of the line instead of one search per token (every monitor
// line between calls comes through here).
uint32_t tokensIn(std::string_view line) {
  uint32_t found = 0;
  for (size_t pos = line.find('<'); pos != std::string_view::npos; pos = line.find('<', pos + 1)) {
    const std::string_view after = line.substr(pos + 1);
    if (after.empty()) break;
    for (size_t i = 0; i < kTokens.size(); ++i) {
      const std::string_view type = kTokens[i].type;
      if (type.front() != after.front() || !after.starts_with(type)) continue;
      // A "<D" that only begins a "<DM" is no D token (the same in lower case).
      const bool oneLetterD = type.size() == 1 && (type.front() == 'D' || type.front() == 'd');
      if (oneLetterD && after.size() > 1 && after[1] == (type.front() == 'D' ? 'M' : 'm')) continue;
      found |= 1u << i;
    }
  }
  return found;
}

}  // namespace

std::string frameCountText(int frameCount) {
  // The cell has four columns: the sign blank gives way to a fourth digit,
  // and a busier source stays at the largest count that fits.
  constexpr int kMostShown = 9999;
  if (frameCount > kMostShown) frameCount = kMostShown;
  if (frameCount >= 1000) return std::to_string(frameCount) + " ";
  return rightAligned(numberText(frameCount), 4) + " ";
}

void clearTrafficTable(TrafficTable& table) { table = TrafficTable{}; }

void TrafficMonitor::play(std::string_view tune) {
  if (config_.beep != 'S') return;
  playTune(tune, tune_, tone_, waiter_, clock_);
}

void TrafficMonitor::drawHeaderRow(const std::string& destination, std::string_view sequence) {
  TrafficTable& t = table_;
  const TrafficRow& r = t.rows[static_cast<size_t>(t.currentRow)];
  Screen& screen = screen_;
  const int y = t.currentRow + 5;
  static const uint8_t doubleBar = static_cast<uint8_t>(cp437FromUtf8("║")[0]);
  static const uint8_t singleBar = static_cast<uint8_t>(cp437FromUtf8("│")[0]);
  // Later cells cover what a longer text spilled into them; nothing runs
  // past the last separator, so the information column and the frame stay.
  // Every field is at least its cell wide and the time of day fills its
  // eight columns, so the pieces cover columns 1-44 whole: the row is put
  // together here and written in one go (once for every frame heard).
  constexpr size_t kTimeWidth = 8;
  if (r.lastHeard.size() < kTimeWidth) {
    paintHeaderRowPieces(screen, y, r, destination, sequence, t.lineFrameType, doubleBar, singleBar);
    return;
  }
  constexpr size_t kCells = kLastCellColumn;
  uint8_t cells[kCells];
  Attr attrs[kCells];
  std::memset(attrs, static_cast<int>(Attr::Normal), kCells);
  attrs[1] = Attr::Bright;
  cells[0] = doubleBar;
  cells[1] = static_cast<uint8_t>(kArrow);
  // Written left to right as the pieces overlap: a longer text runs on
  // under the cells after it.
  putField(cells, kCells, 3, r.source, 9);
  cells[11] = singleBar;
  putField(cells, kCells, 13, destination, 9);
  cells[21] = singleBar;
  putField(cells, kCells, 23, frameCountText(r.frameCount), 5);
  cells[26] = singleBar;
  if (sequence.size() < 2) {
    // Right-aligned in two columns.
    cells[27] = ' ';
    cells[28] = ' ';
    if (sequence.size() == 1) cells[28] = static_cast<uint8_t>(sequence[0]);
  } else {
    putField(cells, kCells, 28, sequence, 2);
  }
  cells[29] = singleBar;
  putField(cells, kCells, 31, t.lineFrameType, 5);
  cells[34] = singleBar;
  putField(cells, kCells, 36, r.lastHeard, kTimeWidth);
  cells[43] = singleBar;
  screen.putCells(y, 1, kCells, cells, attrs);
  // The last piece again, so the cursor and attribute end as after it.
  screen.writeAt(y, 44, std::string_view(reinterpret_cast<const char*>(&singleBar), 1), Attr::Normal);
}

void TrafficMonitor::showHeader(std::string_view line) {
  TrafficTable& t = table_;
  HeaderPieces pieces;
  if (!splitHeader(line, t.lineFrameType, pieces)) {
    // Not splittable into the columns: no row is taken for it (it has
    // still been counted in frameTally as a frame heard), and its
    // information text is not shown, since no row would own it.
    t.frameHasInfo = false;
    return;
  }
  assignRow(std::string(line.substr(0, pieces.sourceEnd)));
  TrafficRow& r = t.rows[static_cast<size_t>(t.currentRow)];
  r.destination = std::string(line.substr(pieces.sourceEnd + 1, pieces.colon - pieces.sourceEnd - 1).substr(0, 9));
  const std::string_view sequence = line.substr(pieces.seqBegin, pieces.seqEnd - pieces.seqBegin);
  drawHeaderRow(r.destination, sequence);
  if (t.frameHasInfo) {
    t.infoPending = true;
    t.frameHasInfo = false;
  }
}

bool TrafficMonitor::processMonitorLine(std::string& line) {
  if (config_.tncKind != 'K') return false;
  TrafficTable& t = table_;
  if (line.find(": <") != std::string::npos) {
    const uint32_t found = tokensIn(line);
    for (size_t i = 0; i < kTokens.size(); ++i) {
      if ((found & (1u << i)) == 0) continue;
      const FrameToken& ft = kTokens[i];
      t.lineFrameType = std::string(ft.type);
      t.frameHasInfo = ft.info;
      t.infoPending = false;
      ++t.frameTally;
      ++t.framesHeard;
    }
  }
  if (t.lineFrameType != " ") showMonitorLine(line);
  if (t.infoPending) {
    t.infoText.assign(line, 0, 39);
    showMonitorLine(line);
  }
  line.clear();
  t.lineFrameType = " ";
  return true;
}

// Empties the line once it is drawn whole (an information text, the TNC's
// "cmd" prompt), so the information step after it sees nothing left.
void TrafficMonitor::showMonitorLine(std::string& line) {
  TrafficTable& t = table_;
  Screen& screen = screen_;
  if (line.empty()) {
    t.infoText.clear();
    return;
  }
  writeClipped(screen, t.currentRow + 5, 2, " ", Attr::Normal);
  play(kClickTune);
  if (line.starts_with("cmd")) {
    t.infoText.clear();
    line.clear();
    return;
  }
  if (t.infoPending) {
    const int y = t.currentRow + 5;
    writeClipped(screen, y, 2, std::string_view(&kArrow, 1), Attr::Bright);
    // The information cell, 34 columns, its text cut or blank-filled.
    constexpr size_t kInfoWidth = 34;
    char info[kInfoWidth];
    const size_t n = std::min(t.infoText.size(), kInfoWidth);
    std::memcpy(info, t.infoText.data(), n);
    std::memset(info + n, ' ', kInfoWidth - n);
    writeClipped(screen, y, 45, std::string_view(info, kInfoWidth), Attr::Normal);
    static const std::string doubleBar = cp437FromUtf8("║");
    writeClipped(screen, y, 80, doubleBar, Attr::Normal);
    t.infoText.clear();
    line.clear();
    return;
  }
  showHeader(line);
}

void TrafficMonitor::assignRow(const std::string& source) {
  TrafficTable& t = table_;
  const std::string now = timeOfDayText(clock_.now());
  for (int k = 1; k < t.nextFreeRow && k <= TrafficTable::kRows; ++k) {
    TrafficRow& r = t.rows[static_cast<size_t>(k)];
    if (r.source == source) {
      t.currentRow = k;
      ++r.frameCount;
      r.frameType = t.lineFrameType;
      r.lastHeard = now;
      return;
    }
  }
  int chosen = t.nextFreeRow;
  if (t.nextFreeRow > TrafficTable::kRows) {
    // The row heard longest ago today; the ages are differences of hhmmss
    // numbers, only their order matters. A row stamped before midnight has
    // no positive age, so with all rows like that row 1 is taken.
    const long n = hhmmss(now);
    long largest = 0;
    chosen = 1;
    for (int j = 1; j <= TrafficTable::kRows; ++j) {
      const long age = n - hhmmss(t.rows[static_cast<size_t>(j)].lastHeard);
      if (age > largest) {
        largest = age;
        chosen = j;
      }
    }
  } else {
    ++t.nextFreeRow;
  }
  TrafficRow& r = t.rows[static_cast<size_t>(chosen)];
  r.source = source;
  r.frameCount = 1;
  r.frameType = t.lineFrameType;
  r.lastHeard = now;
  t.currentRow = chosen;
}

void TrafficMonitor::updateFrameRate() {
  if (config_.tncKind != 'K') return;
  TrafficTable& t = table_;
  t.frameRate = t.frameTally * 4;
  t.frameTally = 0;
  Screen& screen = screen_;
  writeClipped(screen, 2, 75, numberField(t.frameRate), Attr::Reverse);
  if (t.previousFrameRate > 0 && t.frameRate > 0) play(kAlertTune);
  writeClipped(screen, 2, 74, " ", Attr::Normal);
  if (t.frameRate < t.previousFrameRate) writeClipped(screen, 2, 74, "-", Attr::Normal);
  if (t.frameRate > t.previousFrameRate) writeClipped(screen, 2, 74, "+", Attr::Normal);
  t.previousFrameRate = t.frameRate;
}

}  // namespace kvt
