#include "desk/day_list.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/error_places.h"
#include "core/journal.h"
#include "core/text.h"
#include "platform/field_input.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/waiter.h"
#include "store/message_base.h"
#include "store/message_index.h"

namespace kvt {

namespace {

constexpr int kPageLines = 21;
// The highest number a 5-column key can show; it also bounds a scan when the
// ControlRecord holds garbage.
constexpr int kHighestNumber = 99999;
constexpr double kKillPauseSeconds = 1.0;
constexpr int kPrinterPageLines = 56;

const std::string kHeading =
    std::string(" Msg# TR ") + " Sz# " + "- Per - " + "@ BBS " + " - DA -" + " - DATA -" + " - ORA -" +
    " -------- Titolo ---------";
const std::string kFooter = std::string("   ESC=END       INS=PRINT       DEL=KILL     PGN-DWN      PGN-UP    ") +
                            '\x19' + "     " + '\x18' + "   ";

// The PageLine's 77 columns.
constexpr size_t kLineWidth = 77;

// A page line in place: the page is filled again at every page turn, and a
// line never grows past its columns.
using LineText = FixedText<kLineWidth>;

struct Slot {
  LineText text;   // the PageLine (or the number and asterisks once killed)
  int number = 0;  // the message number of its key
  int record = 0;  // the index record it was built from
};

struct Viewer {
  Viewer(Files& f, Screen& sc, Keyboard& k, Waiter& w, Printer& p, Journal& j, DayListCounts& c)
      : files(f), screenRef(sc), keyboard(k), waiter(w), printer(p), journal(j), counts(c) {}
  Files& files;
  Screen& screenRef;
  Keyboard& keyboard;
  Waiter& waiter;
  Printer& printer;
  Journal& journal;
  DayListCounts& counts;
  std::unique_ptr<RecordFile> index;
  std::string filter;
  std::string today;  // mmdd
  int last = 0;
  int scan = 2;
  std::array<Slot, kPageLines + 1> page{};  // slots 1..21
  int lineCount = 0;
  int cursor = 1;
  int remembered = 1;
  int pageCounter = 1;
  int backCorrection = 1;
  bool restarted = false;

  Screen& screen() { return screenRef; }
  Key waitKey() { return waitForKey(keyboard, waiter); }
};

std::string right(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  if (out.size() < width) out.insert(0, width - out.size(), ' ');
  return out;
}

std::string twoDigits(int n) { return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

// A float from the disk as a message number; garbage (NaN, huge, negative)
// gives 0 rather than undefined behaviour.
int safeNumber(float value) {
  if (!std::isfinite(value) || value < 0) return 0;
  if (value > static_cast<float>(kHighestNumber)) return kHighestNumber;
  return static_cast<int>(value);
}

std::string keyOf(int number) { return right(numberText(number), 5); }

// Appends text left-aligned (right-aligned) in width columns, cut at the
// width, without a string for each field.
void appendLeft(LineText& line, std::string_view text, size_t width) {
  const size_t n = std::min(text.size(), width);
  line.append(text.substr(0, n));
  line.appendRepeated(' ', width - n);
}

void appendRight(LineText& line, std::string_view text, size_t width) {
  const size_t n = std::min(text.size(), width);
  line.appendRepeated(' ', width - n);
  line.append(text.substr(0, n));
}

// The PageLine of a header, into line.
void pageLine(const MessageHeader& h, int number, LineText& line) {
  line.clear();
  appendRight(line, numberText(number), 5);
  line.append(" ");
  appendLeft(line, h.type, 2);
  appendRight(line, h.size, 6);
  line.append(" ");
  appendLeft(line, h.to, 8);
  appendLeft(line, h.atBbs, 6);
  appendLeft(line, h.from, 8);
  appendLeft(line, h.date, 8);
  line.append(" ");
  appendLeft(line, h.time, 5);
  line.append(" ");
  appendLeft(line, h.title, 25);
}

bool matches(const Viewer& v, const MessageHeader& h) {
  if (v.filter == "99") return true;
  // The date as its 8 columns hold it, dd/mm/yy.
  char date[8];
  const size_t n = std::min(h.date.size(), sizeof date);
  std::memcpy(date, h.date.data(), n);
  std::memset(date + n, ' ', sizeof date - n);
  const std::string_view d(date, sizeof date);
  if (v.filter.empty()) {
    const char monthDay[4] = {d[3], d[4], d[0], d[1]};
    return std::string_view(monthDay, 4) >= v.today;
  }
  return d.substr(0, 2) == v.filter;
}

void showLine(Viewer& v, int slot, Attr attr) {
  v.screen().writeAt(slot + 1, 1, v.page[static_cast<size_t>(slot)].text.view(), attr);
}

void footer(Viewer& v) {
  v.screen().writeAt(23, 1, kFooter, Attr::Reverse);
  char indicator = ' ';
  if (v.scan < v.last) {
    indicator = 23;
  } else if (v.pageCounter != 1) {
    indicator = 24;
  }
  v.screen().writeAt(1, 79, std::string(1, indicator), Attr::Reverse);
  v.cursor = v.remembered;
}

// The page as it stands, without scanning again.
void showPage(Viewer& v) {
  v.screen().clear();
  v.screen().writeAt(1, 1, kHeading, Attr::Reverse);
  for (int i = 1; i <= v.lineCount; ++i) showLine(v, i, Attr::Normal);
  footer(v);
}

void show(Viewer& v) {
  if (v.lineCount == 0) {
    // A page turned past the end is shown empty: the lines of the page
    // before must not stay on screen as if they could still be acted on.
    if (v.restarted) {
      v.screen().clear();
      v.screen().writeAt(1, 1, kHeading, Attr::Reverse);
    }
    v.screen().writeAt(22, 1, "Non ci sono messaggi!", Attr::Normal);
    footer(v);
    return;
  }
  showPage(v);
}

// Fills one page from the scan position on.
void scanPage(Viewer& v) {
  // Beyond the last number the index holds no header: nothing to list
  // there (a read would only give an all-zero record).
  MessageHeader h;  // each read overwrites every field
  while (v.scan <= v.last) {
    const int err = readHeader(*v.index, v.scan, h);
    if (err != 0) {
      v.journal.error(err, place::kReadIndexForList, {}, kIndexName);
      break;
    }
    if (isDeleted(h)) {
      ++v.backCorrection;
    } else if (matches(v, h)) {
      ++v.lineCount;
      Slot& slot = v.page[static_cast<size_t>(v.lineCount)];
      slot.number = safeNumber(h.number);
      slot.record = v.scan;
      pageLine(h, slot.number, slot.text);
      if (v.lineCount == kPageLines) break;
    }
    if (v.scan >= v.last) break;
    ++v.scan;
  }
  show(v);
}

void restart(Viewer& v) {
  if (v.scan < 2) v.scan = 1;
  if (v.scan > v.last) v.scan = v.last;
  ++v.scan;
  v.lineCount = 0;
  v.restarted = true;
  scanPage(v);
}

// The text of a line is the one of its record: a damaged header's number
// field may name another message.
void readMessage(Viewer& v, const Slot& slot) {
  Screen& screen = v.screen();
  screen.clear();
  std::unique_ptr<TextReader> text;
  const int err = v.files.openText(messageFileName(slot.record), text);
  if (err != 0) {
    v.journal.error(err, place::kOpenMessageToShow, {}, messageFileName(slot.record));
    screen.printLine("** Messaggio non trovato!");
    v.waitKey();
    return;
  }
  while (!text->atEnd()) {
    const std::string line = text->nextLine();
    if (text->atEnd()) {
      screen.printLine(line);
      break;
    }
    screen.printLine(line);
    if (++v.counts.readingLineCount >= 23) {
      const Key key = v.waitKey();
      v.counts.readingLineCount = 1;
      if (key == keys::kEscape) return;
    }
  }
  v.waitKey();
  v.counts.readingLineCount = 1;
}

void printMessage(Viewer& v, const Slot& slot) {
  std::unique_ptr<TextReader> text;
  for (;;) {
    const int err = v.files.openText(messageFileName(slot.record), text);
    if (err == 0) break;
    v.journal.error(err, place::kOpenMessageToPrint, {}, messageFileName(slot.record));
    v.screen().printLine("** Messaggio non trovato");
    // Retried after each key for as long as the file stays missing;
    // Escape gives the print up.
    if (v.waitKey() == keys::kEscape) return;
  }
  while (!text->atEnd()) {
    const std::string line = text->nextLine();
    int err = 0;
    if (v.counts.printerLineCount >= kPrinterPageLines) {
      err = v.printer.write("\x0c\r\n");
      v.counts.printerLineCount = 0;
    }
    if (err == 0) err = v.printer.write(line + "\r\n");
    if (err != 0) {
      // A printer that fails would fail every further line too.
      v.journal.error(err, place::kPrint, {});
      return;
    }
    ++v.counts.printerLineCount;
  }
}

void killMessage(Viewer& v, Slot& slot) {
  Screen& screen = v.screen();
  screen.clear();
  // The record the line was built from is the one marked, and its text
  // (MSG + the record, as registration and the check name it) the one
  // removed, whatever number a damaged header may carry: that number may
  // name another message's text.
  MessageHeader h;
  int err = readHeader(*v.index, slot.record, h);
  if (err == 0) {
    h.status = "D";
    err = writeHeader(*v.index, slot.record, h);
  }
  if (err != 0) v.journal.error(err, place::kKillHeader, {}, kIndexName);
  const std::string key = keyOf(slot.number);
  slot.text.clear();
  slot.text.append(key);
  slot.text.appendRepeated('*', 60);
  err = v.files.remove(messageFileName(slot.record));
  if (err != 0) {
    v.journal.error(err, place::kDeleteMessageFile, {}, messageFileName(slot.record));
    screen.printLine("** Messaggio non trovato" + key);
    v.waitKey();
  }
  screen.printLine("*** Fatto!" + key);
  v.waiter.pause(kKillPauseSeconds);
}

void keyLoop(Viewer& v) {
  for (;;) {
    if (v.cursor < 1) v.cursor = v.lineCount;
    if (v.cursor > v.lineCount) v.cursor = 1;
    if (v.lineCount > 0) showLine(v, v.cursor, Attr::Bright);

    const Key key = v.waitKey();
    const bool lines = v.lineCount > 0;
    Slot& slot = v.page[static_cast<size_t>(std::max(1, std::min(v.cursor, kPageLines)))];
    if (key == keys::kEscape) {
      v.index->close();
      return;
    }
    if (key == keys::kEnter && lines) {
      v.remembered = v.cursor;
      readMessage(v, slot);
      showPage(v);
    } else if (key == keys::kDelete && lines) {
      v.remembered = v.cursor;
      killMessage(v, slot);
      showPage(v);
    } else if (key == keys::kInsert && lines) {
      v.remembered = v.cursor;
      printMessage(v, slot);
    } else if ((key == keys::kUp || key == keys::kDown) && lines) {
      showLine(v, v.cursor, Attr::Normal);
      v.cursor += key == keys::kUp ? -1 : 1;
    } else if (key == keys::kPageDown) {
      ++v.pageCounter;
      restart(v);
    } else if (key == keys::kPageUp) {
      // The step back counts from just past the last header the scan looked
      // at: a page that filled up leaves the scan on its last header (one
      // that reached the end, on the last one), and counting from there put
      // Page Up one header before the page it came from.
      const int past = v.scan <= v.last ? v.scan + 1 : v.scan;
      v.scan = past - (v.lineCount + kPageLines + v.backCorrection);
      --v.pageCounter;
      restart(v);
    } else if (key == keys::kEnd) {
      v.scan = v.last - kPageLines;
      restart(v);
    } else if (key == keys::kHome) {
      v.scan = 1;
      restart(v);
    }
  }
}

}  // namespace

void showDayList(Files& files, MessageBase& messages, Screen& screen, Keyboard& keyboard, Waiter& waiter,
                 Printer& printer, const Clock& clock, Journal& journal, DayListCounts& counts) {
  Viewer v(files, screen, keyboard, waiter, printer, journal, counts);
  screen.clear();
  v.filter = promptField(screen, keyboard, waiter, "Lista giorno (Enter=giorno corrente,99=tutti)");
  const WallTime now = clock.now();
  v.today = twoDigits(now.month) + twoDigits(now.day);

  int err = messages.openSeparate(v.index);
  if (err != 0) {
    journal.error(err, place::kOpenIndexForList, {}, kIndexName);
    screen.printLine("** Messaggio non trovato");
    promptField(screen, keyboard, waiter, "", false);
    return;
  }
  ControlRecord control;
  err = readControl(*v.index, control);
  if (err != 0) {
    journal.error(err, place::kReadIndexForList, {}, kIndexName);
    v.index->close();
    return;
  }
  // The records the file holds bound the scan, whatever lastNumber says.
  bool damaged = false;
  v.last = std::min(highestNumber(files, control, damaged), kHighestNumber);
  if (v.last < 2) {
    v.index->close();
    return;
  }
  scanPage(v);
  keyLoop(v);
}

}  // namespace kvt
