#include "desk/composition.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/config.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/stamps.h"
#include "core/text.h"
#include "core/wire.h"
#include "platform/errors.h"
#include "platform/field_input.h"
#include "platform/keyboard.h"
#include "platform/waiter.h"
#include "store/message_index.h"
#include "store/pending_lists.h"

namespace kvt {
namespace {

constexpr int kNoticeRow = 20;
constexpr size_t kTitleWidth = 25;
constexpr size_t kMinCall = 4;
constexpr size_t kMaxCall = 6;
constexpr size_t kMaxBbs = 6;
constexpr size_t kFromWidth = 6;

}  // namespace

// The answer to one prompt at column 1 of row; a row asked again is blanked
// first, so nothing of the refused answer is left beside the new one. The
// prompts that read a call, a kind or a BBS take one field; free text (the
// subject) is taken as typed.
std::string Composer::ask(int row, std::string_view text, bool free) {
  screen_.locate(row, 1);
  screen_.setAttr(Attr::Normal);
  screen_.print(std::string(Screen::kCols, ' '));
  screen_.locate(row, 1);
  if (free) return promptFreeText(screen_, keyboard_, waiter_, text);
  return promptField(screen_, keyboard_, waiter_, text);
}

namespace {

// The subject as typed, without the blanks around it (a subject of blanks
// alone is empty).
std::string trimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Adds n to the queue of this run. A full table leaves it in the "MF" file
// alone: the end of the message phase loads it from there (finishPendingList).
void queueInMemory(PendingList& queue, int n) {
  if (queue.pendingLoadIndex < 0 || queue.pendingLoadIndex >= PendingList::kSlots) return;
  ++queue.pendingLoadIndex;
  queue.pendingNumbers[static_cast<size_t>(queue.pendingLoadIndex)] = n;
}

constexpr std::string_view kNotSaved = "Errore su disco: messaggio non salvato!";

constexpr NumberPlaces kNumberPlaces{place::kComposeIndex, place::kComposeDamagedControl,
                                     place::kComposeNumberTooLarge};

bool haveEntry(const Schedule& s) {
  return s.currentEntry >= 1 && s.currentEntry <= static_cast<int>(s.entries.size());
}

}  // namespace

// The row is blanked first: a shorter notice must not leave the tail of a
// longer one behind it.
void Composer::notice(std::string_view text) {
  screen_.writeAt(kNoticeRow, 1, std::string(Screen::kCols, ' '), Attr::Normal);
  screen_.writeAt(kNoticeRow, 1, text, Attr::Normal);
}

// A message that cannot be stored: the operator is told before the screen
// is redrawn, and a key press lets him read it.
void Composer::refuse(std::string_view text) {
  notice(text);
  waitForKey(keyboard_, waiter_);
}

struct Composer::Answers {
  std::string to;
  std::string title;
  std::string kind = "B";
  std::string atBbs;
};

// The addressee, subject, kind and BBS; false when the operator left (Enter
// at the addressee) or the keyboard is gone.
bool Composer::askHeader(std::string_view routingDefault, Answers& a) {
  for (;;) {
    a.to = upperCase(ask(1, "Invio Messaggio a chi "));
    if (a.to.empty()) return false;
    if (a.to.size() >= kMinCall && a.to.size() <= kMaxCall) break;
    notice("Nominativo errato!");
  }
  const bool toAll = a.to == "TUTTI";
  for (;;) {
    a.title = upperCase(trimBlanks(ask(2, "Oggetto ", true)));
    if (toAll || !a.title.empty()) break;
    if (!keyboard_.alive()) return false;
  }
  a.title = a.title.substr(0, kTitleWidth);
  while (!toAll) {
    const std::string answer = upperCase(ask(3, "Privato(P/RETURN) "));
    if (answer.empty()) break;
    if (answer[0] == 'P') {
      a.kind = answer;
      break;
    }
    notice("Risposta errata!");
  }
  for (;;) {
    const std::string answer = ask(4, "BBS");
    if (answer.size() <= kMaxBbs) {
      a.atBbs = answer.empty() ? std::string(routingDefault) : "@" + answer;
      break;
    }
    notice("BBS errato!");
  }
  return true;
}

// The text: lines up to the one that begins with "." (blanks before it
// allowed, as ever); each other line is stored as typed, commas and quotes
// included. bytes counts what was written, line ends included.
Composer::TextResult Composer::takeText(FileWriter& text, std::string_view fileName, int64_t& bytes) {
  for (long long number = 1;; ++number) {
    const std::string line = promptFreeText(screen_, keyboard_, waiter_, numberField(number) + ">", false);
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '.') return TextResult::Complete;
    // Nobody left to type the closing "." (the terminal is gone).
    if (line.empty() && !keyboard_.alive()) return TextResult::Abandoned;
    const int err = text.writeLine(line);
    if (err != 0) {
      journal_.error(err, place::kComposeWriteText, {}, fileName);
      return TextResult::Failed;
    }
    bytes += static_cast<int64_t>(line.size()) + 2;
  }
}

// The queue: the number goes to the entry's "MF" file (created when missing).
// False (logged) when the line is not on the disk; the number is queued in
// memory all the same, so this run still sends it.
bool Composer::queueMessage(const Schedule& schedule, int n) {
  const std::string name = listFileName("MF", schedule.current().bbsCall);
  std::unique_ptr<FileWriter> out;
  int err = files_.openWrite(name, Files::Mode::Append, out);
  if (err == 0) err = out->writeLine(numberField(n));
  if (err == 0) err = out->sync();
  if (out) {
    const int closeErr = out->close();
    if (err == 0) err = closeErr;
  }
  if (err != 0) journal_.error(err, place::kComposeAppendPending, {}, name);
  queueInMemory(queue_, n);
  return err == 0;
}

void Composer::closeIndex(std::unique_ptr<RecordFile>& index) { base_.done(index, place::kComposeIndex, {}); }

// The next message number (see the message base). index is left open and
// control read, for the header. 0 when no number can safely be taken:
// logged, the index closed, the operator told.
int Composer::takeNumber(std::unique_ptr<RecordFile>& index, ControlRecord& control) {
  RecordFile* records = base_.use(index, place::kComposeIndex, {});
  TakenNumber taken;
  bool damagedLogged = false;
  bool fullLogged = false;
  if (records != nullptr) taken = base_.takeNumber(*records, control, kNumberPlaces, damagedLogged, fullLogged, {});
  if (taken.number == 0) {
    closeIndex(index);
    refuse(taken.full ? "Archivio pieno: messaggio non salvato!" : kNotSaved);
  }
  return taken.number;
}

// The text file: created, typed, made durable before a header points at
// it; bytes counts what was written. Anything but Complete leaves no file
// (a failure logged).
Composer::TextResult Composer::writeText(const std::string& fileName, int64_t& bytes) {
  std::unique_ptr<FileWriter> text;
  int err = files_.openWrite(fileName, Files::Mode::Create, text);
  if (err != 0) {
    journal_.error(err, place::kComposeCreateText, {}, fileName);
    return TextResult::Failed;
  }
  if (screen_.col() != 1) screen_.newLine();
  screen_.printLine("Digita il testo e  termina con '.' ");

  const TextResult result = takeText(*text, fileName, bytes);
  err = result == TextResult::Complete ? text->sync() : 0;
  const int closeErr = text->close();
  if (err == 0) err = closeErr;
  text.reset();
  if (result == TextResult::Complete && err != 0) journal_.error(err, place::kComposeWriteText, {}, fileName);
  if (result != TextResult::Complete || err != 0) {
    files_.remove(fileName);
    return result == TextResult::Abandoned ? TextResult::Abandoned : TextResult::Failed;
  }
  return TextResult::Complete;
}

// The size the header gives: the file's length, or what was written when
// the length cannot be had.
int64_t Composer::textLength(const std::string& fileName, int64_t bytes) {
  int64_t length = 0;
  const int err = files_.length(fileName, length);
  if (err == 0) return length;
  journal_.error(err, place::kComposeLength, {}, fileName);
  return bytes;
}

// Header n, live, built on the ControlRecord read for the number, then the
// ControlRecord that hands the number out for good. False on a failure
// (logged): no live header is left behind for n.
bool Composer::writeIndexRecords(RecordFile& index, ControlRecord control, const Config& config, const Stamps& stamps,
                                 const Answers& a, int n, int64_t length) {
  MessageHeader header = control;
  header.status = " ";
  header.type = a.kind;
  header.from = config.myCall.substr(0, kFromWidth);
  header.to = a.to;
  header.atBbs = a.atBbs;
  header.date = stamps.date;
  header.time = stamps.time;
  header.title = a.title;
  header.number = static_cast<float>(n);
  header.size = numberText(length);
  return base_.addHeader(index, control, n, header, place::kComposeIndex, {});
}

// True when the message was stored and queued.
bool Composer::storeMessage(const Config& config, const Schedule& schedule, Stamps& stamps, const Clock& clock,
                            Wire& wire, const Answers& a) {
  std::unique_ptr<RecordFile> index;
  ControlRecord control;
  const int n = takeNumber(index, control);
  if (n == 0) return false;

  const std::string fileName = messageFileName(n);
  int64_t bytes = 0;
  const TextResult result = writeText(fileName, bytes);
  if (result != TextResult::Complete) {
    closeIndex(index);
    if (result != TextResult::Abandoned) refuse(kNotSaved);
    return false;
  }

  const int64_t length = textLength(fileName, bytes);
  takeStamps(stamps, clock);
  if (!writeIndexRecords(*index, control, config, stamps, a, n, length)) {
    files_.remove(fileName);
    closeIndex(index);
    refuse(kNotSaved);
    return false;
  }
  closeIndex(index);

  // Told only once it is really stored and queued: the queue's line is
  // synced before the confirmation, so a cut after it loses nothing.
  if (!queueMessage(schedule, n)) {
    refuse("Errore su disco: messaggio " + numberField(n) + " non accodato!");
    return true;
  }
  screen_.printLine("Messaggio " + numberField(n) + " salvato!");
  wire.pause();
  return true;
}

bool Composer::compose(const Config& config, std::string_view routingDefault, const Schedule& schedule,
                       Stamps& stamps, const Clock& clock, Wire& wire) {
  // A list phase left open by a call keeps its own handle on the index; it
  // is let go, and the phase opens the index again when it needs it.
  base_.close(place::kComposeIndex, {});
  screen_.clear();
  Answers answers;
  return haveEntry(schedule) && askHeader(routingDefault, answers) &&
         storeMessage(config, schedule, stamps, clock, wire, answers);
}

}  // namespace kvt
