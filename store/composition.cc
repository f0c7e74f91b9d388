#include "store/composition.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/config.h"
#include "core/error_places.h"
#include "core/logs.h"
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
// first, so nothing of the refused answer is left beside the new one.
std::string ask(Station& station, int row, std::string_view text) {
  Screen& screen = station.io.screen;
  screen.locate(row, 1);
  screen.setAttr(Attr::Normal);
  screen.print(std::string(Screen::kCols, ' '));
  screen.locate(row, 1);
  return promptField(screen, station.io.keyboard, station.io.waiter, text);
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

// Steps 2 to 5; false when the operator left (Enter at the addressee) or
// the keyboard is gone.
bool askHeader(Station& station, Answers& a) {
  for (;;) {
    a.to = upperCase(ask(station, 1, "Invio Messaggio a chi "));
    if (a.to.empty()) return false;
    if (a.to.size() >= kMinCall && a.to.size() <= kMaxCall) break;
    notice(station, "Nominativo errato!");
  }
  const bool toAll = a.to == "TUTTI";
  for (;;) {
    a.title = upperCase(ask(station, 2, "Oggetto "));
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

// Step 8: lines up to the one that begins with "."; bytes counts what was
// written, line ends included.
TextResult takeText(Station& station, FileWriter& text, int64_t& bytes) {
  Screen& screen = station.io.screen;
  Keyboard& keyboard = station.io.keyboard;
  for (long long number = 1;; ++number) {
    const std::string line = promptField(screen, keyboard, station.io.waiter, numberField(number) + ">", false);
    if (!line.empty() && line[0] == '.') return TextResult::Complete;
    // Nobody left to type the closing "." (the terminal is gone).
    if (line.empty() && !keyboard.alive()) return TextResult::Abandoned;
    const int err = text.writeLine(line);
    if (err != 0) {
      logError(station, err, place::kComposeWriteText);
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

// Step 13: the number goes to the entry's "MF" file (created when missing).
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
  if (err != 0) logError(station, err, place::kComposeAppendPending);
  queueInMemory(station.pending, n);
}

void closeIndex(Station& station, std::unique_ptr<RecordFile>& index) {
  if (!index) return;
  const int err = index->close();
  if (err != 0) logError(station, err, place::kComposeIndex);
  index.reset();
}

// Steps 6 to 13; true when the message was stored and queued.
bool storeMessage(Station& station, const Answers& a) {
  Files& files = station.io.files;
  Screen& screen = station.io.screen;

  // 6. The next number.
  std::unique_ptr<RecordFile> index;
  ControlRecord control;
  int err = files.openRecords(kIndexName, index);
  if (err == 0) err = readControl(*index, control);
  if (err != 0) {
    // Without the ControlRecord there is no safe number to take.
    logError(station, err, place::kComposeIndex);
    closeIndex(station, index);
    refuse(station, "Errore su disco: messaggio non salvato!");
    return false;
  }
  // Past every record the file holds: a damaged lastNumber never leads to
  // a live header being overwritten.
  bool damaged = false;
  const int last = highestNumber(files, control, damaged);
  if (damaged) logError(station, kErrBadRecordNumber, place::kComposeDamagedControl);
  if (last >= kMaxMessageNumber) {
    logError(station, kErrOverflow, place::kComposeNumberTooLarge);
    closeIndex(station, index);
    refuse(station, "Archivio pieno: messaggio non salvato!");
    return false;
  }
  const int n = std::max(last + 1, 2);

  // 7. The text file.
  const std::string fileName = messageFileName(n);
  std::unique_ptr<FileWriter> text;
  err = files.openWrite(fileName, Files::Mode::Create, text);
  if (err != 0) {
    logError(station, err, place::kComposeCreateText);
    closeIndex(station, index);
    refuse(station, "Errore su disco: messaggio non salvato!");
    return false;
  }
  if (screen.col() != 1) screen.newLine();
  screen.printLine("Digita il testo e  termina con '.' ");

  // 8. The text, made durable before the header points at it.
  int64_t bytes = 0;
  const TextResult result = takeText(station, *text, bytes);
  err = result == TextResult::Complete ? text->sync() : 0;
  const int closeErr = text->close();
  if (err == 0) err = closeErr;
  text.reset();
  if (result == TextResult::Complete && err != 0) logError(station, err, place::kComposeWriteText);
  if (result != TextResult::Complete || err != 0) {
    files.remove(fileName);
    closeIndex(station, index);
    if (result != TextResult::Abandoned) refuse(station, "Errore su disco: messaggio non salvato!");
    return false;
  }

  // 10. Size and stamps.
  int64_t length = 0;
  err = files.length(fileName, length);
  if (err != 0) {
    logError(station, err, place::kComposeLength);
    length = bytes;
  }
  takeStamps(station);

  // 11. The header, built on the record read in step 6.
  MessageHeader header = control;
  header.status = " ";
  header.type = a.kind;
  header.from = station.config.myCall.substr(0, kFromWidth);
  header.to = a.to;
  header.atBbs = a.atBbs;
  header.date = station.loop.dateStamp;
  header.time = station.loop.timeStamp;
  header.title = a.title;
  header.number = static_cast<float>(n);
  header.size = numberText(length);
  err = writeHeader(*index, n, header);
  if (err != 0) {
    logError(station, err, place::kComposeIndex);
    files.remove(fileName);
    closeIndex(station, index);
    refuse(station, "Errore su disco: messaggio non salvato!");
    return false;
  }

  // 12. The ControlRecord hands the number out for good.
  blankTextFields(control);
  control.number = static_cast<float>(n);
  // A registration batch left open by an interrupted call stays open: its
  // headers may still lack their texts, and only the next start-up's check
  // may close it.
  if (control.dirtyFlag != "1") control.dirtyFlag = "0";
  err = writeControl(*index, control);
  if (err != 0) {
    // lastNumber did not move: the next message would take n again, so this
    // header must not stay live.
    logError(station, err, place::kComposeIndex);
    header.status = "D";
    writeHeader(*index, n, header);
    files.remove(fileName);
    closeIndex(station, index);
    refuse(station, "Errore su disco: messaggio non salvato!");
    return false;
  }
  closeIndex(station, index);

  // 9. Told only once it is really stored.
  screen.printLine("Messaggio " + numberField(n) + " salvato!");
  sendPause(station);

  queueMessage(station, n);
  return true;
}

bool haveEntry(const Schedule& s) {
  return s.currentEntry >= 1 && s.currentEntry <= static_cast<int>(s.entries.size());
}

}  // namespace

void composeMessage(Station& station) {
  // A list phase left open by a call keeps its own handle on the index; it
  // is let go, and the phase opens the index again when it needs it.
  if (Registration& reg = station.reg; reg.index) {
    const int err = reg.index->close();
    if (err != 0) logError(station, err, place::kComposeIndex);
    reg.index.reset();
  }
  station.io.screen.clear();
  Answers answers;
  bool queued = false;
  if (haveEntry(station.schedule) && askHeader(station, answers)) queued = storeMessage(station, answers);
  // Only a message actually queued gives the next call a message phase.
  if (queued) station.call.messagesDone = false;
}

}  // namespace kvt
