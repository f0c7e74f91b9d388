#include "desk/composition.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/config.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/stamps.h"
#include "core/station.h"
#include "core/text.h"
#include "core/wire.h"
#include "platform/errors.h"
#include "platform/field_input.h"
#include "platform/keyboard.h"
#include "platform/waiter.h"
#include "store/message_index.h"
#include "store/pending_lists.h"
#include "store/registration.h"

namespace kvt {
namespace {

constexpr int kNoticeRow = 20;
constexpr size_t kTitleWidth = 25;
constexpr size_t kMinCall = 4;
constexpr size_t kMaxCall = 6;
constexpr size_t kMaxBbs = 6;
constexpr size_t kFromWidth = 6;

// The answer to one prompt at column 1 of row; a row asked again is blanked
// first, so nothing of the refused answer is left beside the new one. The
// prompts that read a call, a kind or a BBS take one field; free text (the
// subject) is taken as typed.
std::string ask(Station& station, int row, std::string_view text, bool free = false) {
  Screen& screen = station.io.screen;
  screen.locate(row, 1);
  screen.setAttr(Attr::Normal);
  screen.print(std::string(Screen::kCols, ' '));
  screen.locate(row, 1);
  if (free) return promptFreeText(screen, station.io.keyboard, station.io.waiter, text);
  return promptField(screen, station.io.keyboard, station.io.waiter, text);
}

// The subject as typed, without the blanks around it (a subject of blanks
// alone is empty).
std::string trimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The row is blanked first: a shorter notice must not leave the tail of a
// longer one behind it.
void notice(Station& station, std::string_view text) {
  station.io.screen.writeAt(kNoticeRow, 1, std::string(Screen::kCols, ' '), Attr::Normal);
  station.io.screen.writeAt(kNoticeRow, 1, text, Attr::Normal);
}

// A message that cannot be stored: the operator is told before the screen
// is redrawn, and a key press lets him read it.
void refuse(Station& station, std::string_view text) {
  notice(station, text);
  waitForKey(station.io.keyboard, station.io.waiter);
}

struct Answers {
  std::string to;
  std::string title;
  std::string kind = "B";
  std::string atBbs;
};

// The addressee, subject, kind and BBS; false when the operator left (Enter
// at the addressee) or the keyboard is gone.
bool askHeader(Station& station, Answers& a) {
  for (;;) {
    a.to = upperCase(ask(station, 1, "Invio Messaggio a chi "));
    if (a.to.empty()) return false;
    if (a.to.size() >= kMinCall && a.to.size() <= kMaxCall) break;
    notice(station, "Nominativo errato!");
  }
  const bool toAll = a.to == "TUTTI";
  for (;;) {
    a.title = upperCase(trimBlanks(ask(station, 2, "Oggetto ", true)));
    if (toAll || !a.title.empty()) break;
    if (!station.io.keyboard.alive()) return false;
  }
  a.title = a.title.substr(0, kTitleWidth);
  while (!toAll) {
    const std::string answer = upperCase(ask(station, 3, "Privato(P/RETURN) "));
    if (answer.empty()) break;
    if (answer[0] == 'P') {
      a.kind = answer;
      break;
    }
    notice(station, "Risposta errata!");
  }
  for (;;) {
    const std::string answer = ask(station, 4, "BBS");
    if (answer.size() <= kMaxBbs) {
      a.atBbs = answer.empty() ? station.routingDefault : "@" + answer;
      break;
    }
    notice(station, "BBS errato!");
  }
  return true;
}

enum class TextResult { Complete, Abandoned, Failed };

// The text: lines up to the one that begins with "." (blanks before it
// allowed, as ever); each other line is stored as typed, commas and quotes
// included. bytes counts what was written, line ends included.
TextResult takeText(Station& station, FileWriter& text, std::string_view fileName, int64_t& bytes) {
  Screen& screen = station.io.screen;
  Keyboard& keyboard = station.io.keyboard;
  for (long long number = 1;; ++number) {
    const std::string line = promptFreeText(screen, keyboard, station.io.waiter, numberField(number) + ">", false);
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '.') return TextResult::Complete;
    // Nobody left to type the closing "." (the terminal is gone).
    if (line.empty() && !keyboard.alive()) return TextResult::Abandoned;
    const int err = text.writeLine(line);
    if (err != 0) {
      station.journal.error(err, place::kComposeWriteText, station.lineBuffer, fileName);
      return TextResult::Failed;
    }
    bytes += static_cast<int64_t>(line.size()) + 2;
  }
}

// Adds n to the queue of this run. A full table leaves it in the "MF" file
// alone: the end of the message phase loads it from there (finishPendingList).
void queueInMemory(PendingList& queue, int n) {
  if (queue.pendingLoadIndex < 0 || queue.pendingLoadIndex >= PendingList::kSlots) return;
  ++queue.pendingLoadIndex;
  queue.pendingNumbers[static_cast<size_t>(queue.pendingLoadIndex)] = n;
}

// The queue: the number goes to the entry's "MF" file (created when missing).
void queueMessage(Station& station, int n) {
  const std::string name = listFileName("MF", station.schedule.current().bbsCall);
  std::unique_ptr<FileWriter> out;
  int err = station.io.files.openWrite(name, Files::Mode::Append, out);
  if (err == 0) err = out->writeLine(numberField(n));
  if (err == 0) err = out->sync();
  if (out) {
    const int closeErr = out->close();
    if (err == 0) err = closeErr;
  }
  if (err != 0) station.journal.error(err, place::kComposeAppendPending, station.lineBuffer, name);
  queueInMemory(station.pending, n);
}

void closeIndex(Station& station, std::unique_ptr<RecordFile>& index) {
  if (!index) return;
  const int err = index->close();
  if (err != 0) station.journal.error(err, place::kComposeIndex, station.lineBuffer, kIndexName);
  index.reset();
}

constexpr std::string_view kNotSaved = "Errore su disco: messaggio non salvato!";

// The next message number, past every record the file holds: a damaged
// lastNumber never leads to a live header being overwritten. index is left
// open and control read, for the header. 0 when no number can safely be
// taken: logged, the index closed, the operator told.
int takeNumber(Station& station, std::unique_ptr<RecordFile>& index, ControlRecord& control) {
  Files& files = station.io.files;
  int err = files.openRecords(kIndexName, index);
  if (err == 0) err = readControl(*index, control);
  if (err != 0) {
    // Without the ControlRecord there is no safe number to take.
    station.journal.error(err, place::kComposeIndex, station.lineBuffer, kIndexName);
    closeIndex(station, index);
    refuse(station, kNotSaved);
    return 0;
  }
  bool damaged = false;
  const int last = highestNumber(files, control, damaged);
  if (damaged) station.journal.error(kErrBadRecordNumber, place::kComposeDamagedControl, station.lineBuffer);
  if (last >= kMaxMessageNumber) {
    station.journal.error(kErrOverflow, place::kComposeNumberTooLarge, station.lineBuffer);
    closeIndex(station, index);
    refuse(station, "Archivio pieno: messaggio non salvato!");
    return 0;
  }
  return std::max(last + 1, 2);
}

// The text file: created, typed, made durable before a header points at
// it; bytes counts what was written. Anything but Complete leaves no file
// (a failure logged).
TextResult writeText(Station& station, const std::string& fileName, int64_t& bytes) {
  Files& files = station.io.files;
  Screen& screen = station.io.screen;
  std::unique_ptr<FileWriter> text;
  int err = files.openWrite(fileName, Files::Mode::Create, text);
  if (err != 0) {
    station.journal.error(err, place::kComposeCreateText, station.lineBuffer, fileName);
    return TextResult::Failed;
  }
  if (screen.col() != 1) screen.newLine();
  screen.printLine("Digita il testo e  termina con '.' ");

  const TextResult result = takeText(station, *text, fileName, bytes);
  err = result == TextResult::Complete ? text->sync() : 0;
  const int closeErr = text->close();
  if (err == 0) err = closeErr;
  text.reset();
  if (result == TextResult::Complete && err != 0) station.journal.error(err, place::kComposeWriteText, station.lineBuffer, fileName);
  if (result != TextResult::Complete || err != 0) {
    files.remove(fileName);
    return result == TextResult::Abandoned ? TextResult::Abandoned : TextResult::Failed;
  }
  return TextResult::Complete;
}

// The size the header gives: the file's length, or what was written when
// the length cannot be had.
int64_t textLength(Station& station, const std::string& fileName, int64_t bytes) {
  int64_t length = 0;
  const int err = station.io.files.length(fileName, length);
  if (err == 0) return length;
  station.journal.error(err, place::kComposeLength, station.lineBuffer, fileName);
  return bytes;
}

// Header n, built on the ControlRecord read for the number, then the
// ControlRecord that hands the number out for good. False on a failure
// (logged): no live header is left behind for n.
bool writeIndexRecords(Station& station, RecordFile& index, ControlRecord control, const Answers& a, int n,
                       int64_t length) {
  MessageHeader header = control;
  header.status = " ";
  header.type = a.kind;
  header.from = station.config.myCall.substr(0, kFromWidth);
  header.to = a.to;
  header.atBbs = a.atBbs;
  header.date = station.stamps.date;
  header.time = station.stamps.time;
  header.title = a.title;
  header.number = static_cast<float>(n);
  header.size = numberText(length);
  int err = writeHeader(index, n, header);
  if (err != 0) {
    station.journal.error(err, place::kComposeIndex, station.lineBuffer, kIndexName);
    return false;
  }

  blankTextFields(control);
  control.number = static_cast<float>(n);
  // A registration batch left open by an interrupted call stays open: its
  // headers may still lack their texts, and only the next start-up's check
  // may close it.
  if (control.dirtyFlag != "1") control.dirtyFlag = "0";
  err = writeControl(index, control);
  if (err != 0) {
    // lastNumber did not move: the next message would take n again, so this
    // header must not stay live.
    station.journal.error(err, place::kComposeIndex, station.lineBuffer, kIndexName);
    header.status = "D";
    writeHeader(index, n, header);
    return false;
  }
  return true;
}

// True when the message was stored and queued.
bool storeMessage(Station& station, const Answers& a) {
  std::unique_ptr<RecordFile> index;
  ControlRecord control;
  const int n = takeNumber(station, index, control);
  if (n == 0) return false;

  const std::string fileName = messageFileName(n);
  int64_t bytes = 0;
  const TextResult result = writeText(station, fileName, bytes);
  if (result != TextResult::Complete) {
    closeIndex(station, index);
    if (result != TextResult::Abandoned) refuse(station, kNotSaved);
    return false;
  }

  const int64_t length = textLength(station, fileName, bytes);
  takeStamps(station.stamps, station.io.clock);
  if (!writeIndexRecords(station, *index, control, a, n, length)) {
    station.io.files.remove(fileName);
    closeIndex(station, index);
    refuse(station, kNotSaved);
    return false;
  }
  closeIndex(station, index);

  // Told only once it is really stored.
  station.io.screen.printLine("Messaggio " + numberField(n) + " salvato!");
  station.wire.pause();

  queueMessage(station, n);
  return true;
}

bool haveEntry(const Schedule& s) {
  return s.currentEntry >= 1 && s.currentEntry <= static_cast<int>(s.entries.size());
}

}  // namespace

bool composeMessage(Station& station) {
  // A list phase left open by a call keeps its own handle on the index; it
  // is let go, and the phase opens the index again when it needs it.
  if (Registration& reg = station.reg; reg.index) {
    const int err = reg.index->close();
    if (err != 0) station.journal.error(err, place::kComposeIndex, station.lineBuffer, kIndexName);
    reg.index.reset();
  }
  station.io.screen.clear();
  Answers answers;
  return haveEntry(station.schedule) && askHeader(station, answers) && storeMessage(station, answers);
}

}  // namespace kvt
