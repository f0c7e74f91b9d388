#include "store/registration.h"

#include <algorithm>

#include "core/error_places.h"
#include "core/journal.h"
#include "core/notices.h"
#include "core/station.h"
#include "core/text.h"
#include "core/wire.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "store/dialogue_end.h"
#include "store/message_index.h"
#include "store/waiting_messages.h"

namespace kvt {
namespace {

bool isPrompt(const Station& station, std::string_view line) { return holdsPrompt(line, station.promptText); }

// The substring of at most count characters from the 1-based position start,
// empty past the end of the line. A position below 1 or a negative count is
// a fault of the profile or of the line, reported by returning false.
bool mid(std::string_view line, int start, int count, std::string& out) {
  if (start < 1 || count < 0) return false;
  const auto from = static_cast<size_t>(start - 1);
  // Into out's own buffer: a header's fields are taken this way per line.
  if (from >= line.size()) {
    out.clear();
  } else {
    out.assign(line.substr(from, static_cast<size_t>(count)));
  }
  return true;
}

// A field taken from the list line; on a fault the field keeps what it held.
void takeField(Station& station, std::string_view line, int column, int count, std::string& field) {
  if (!mid(line, column, count, field)) station.journal.error(kErrInvalidArgument, place::kRegisterHeader, station.lineBuffer);
}

// Before a MSGn.DAT is created: a file of that name (left by a station that
// reused numbers, or put there by hand) is moved aside, not overwritten.
// Returns the mode to open the new file in: Append when the old one could
// not be moved, so that neither text is lost.
Files::Mode makeRoomFor(Station& station, const std::string& name) {
  Files& files = station.io.files;
  if (!files.exists(name)) return Files::Mode::Create;
  station.journal.error(kErrFileExists, place::kCreateMessageFile, station.lineBuffer, name);
  const std::string base = name.substr(0, name.size() - 4);  // without ".DAT"
  for (int i = 0; i < 100; ++i) {
    const std::string aside = base + (i == 0 ? std::string(".OLD") : ".O" + std::to_string(100 + i).substr(1));
    if (files.exists(aside)) continue;
    // Durable with the new text: its file's first sync syncs the directory.
    const int err = files.renameUnsynced(name, aside);
    if (err == 0) return Files::Mode::Create;
    station.journal.error(err, place::kCreateMessageFile, station.lineBuffer, name);
    break;
  }
  return Files::Mode::Append;
}

// The number the next header gets: past every record the index holds, so a
// damaged ControlRecord never leads to a live header being overwritten.
// 0 when no number can be handed out.
int nextNumber(Station& station, RecordFile& index, ControlRecord& control) {
  Registration& reg = station.reg;
  int err = readControl(index, control);
  if (err != 0) {
    station.journal.error(err, place::kRegisterHeader, station.lineBuffer, kIndexName);
    return 0;
  }
  bool damaged = false;
  const int n = std::max(highestNumber(station.io.files, control, damaged) + 1, 2);
  if (damaged && !reg.damagedControlLogged) station.journal.error(kErrBadRecordNumber, place::kRegisterDamagedControl, station.lineBuffer);
  if (damaged) reg.damagedControlLogged = true;
  if (n > kMaxMessageNumber) {
    if (!reg.numberTooLargeLogged) station.journal.error(kErrOverflow, place::kRegisterNumberTooLarge, station.lineBuffer);
    reg.numberTooLargeLogged = true;
    return 0;
  }
  return n;
}

// Header n from the list line, marked deleted until its text is stored
// whole, then the ControlRecord. False when either write failed. control is
// the caller's copy as read, used up here.
bool writeNewHeader(Station& station, RecordFile& index, ControlRecord& control, int n, const std::string& line) {
  // The header carries the ControlRecord's bytes as read.
  MessageHeader h = control;
  // The batch is marked open before its first header reaches the disk, so a
  // crash between the two writes still leads to the check at start-up.
  if (control.dirtyFlag != "1") {
    control.dirtyFlag = "1";
    const int err = writeControl(index, control);
    if (err != 0) {
      station.journal.error(err, place::kRegisterHeader, station.lineBuffer, kIndexName);
      return false;
    }
  }

  const SoftwareProfile& p = *station.profile;
  blankTextFields(h);
  takeField(station, line, p.typeColumn, 2, h.type);
  h.number = static_cast<float>(n);
  takeField(station, line, p.toColumn, 7, h.to);
  const size_t at = line.find('@');
  if (p.atBbsColumn > 0) {
    takeField(station, line, p.atBbsColumn, 6, h.atBbs);
  } else if (at != std::string::npos) {
    const int atPos = static_cast<int>(at) + 1;
    takeField(station, line, atPos, 6, h.atBbs);
    takeField(station, line, p.toColumn, atPos - p.toColumn, h.to);
  }
  takeField(station, line, p.fromColumn, 7, h.from);
  takeField(station, line, p.titleColumn, 25, h.title);
  // Not live until its text is on the disk whole: a crash, a full disk or a
  // call cut short never leaves a live header with a text cut short.
  h.status = "D";
  std::string size = h.size;
  takeField(station, line, p.sizeColumn, 5, size);
  h.size = fitRight(size, 6);
  const WallTime now = station.io.clock.now();
  h.date = dateText(now);
  h.time = hourMinuteText(now);

  int err = writeHeader(index, n, h);
  if (err != 0) {
    station.journal.error(err, place::kRegisterHeader, station.lineBuffer, kIndexName);
    return false;
  }
  blankTextFields(control);
  control.number = static_cast<float>(n);
  control.dirtyFlag = "1";
  err = writeControl(index, control);
  if (err != 0) {
    // lastNumber did not move; the next number still lies past header n,
    // which the file now holds, so n is not handed out again.
    station.journal.error(err, place::kRegisterHeader, station.lineBuffer, kIndexName);
    return false;
  }
  return true;
}

// Gives the message a local number and its header; false when it could not.
bool registerListed(Station& station, RecordFile& index, ListedMessage& m) {
  ControlRecord control;
  const int n = nextNumber(station, index, control);
  if (n == 0) return false;
  m.local = n;
  if (!writeNewHeader(station, index, control, n, m.listLine)) {
    m.local = 0;
    return false;
  }
  station.journal.log("Registro testata messaggio " + numberText(n) + m.bbsNumber);
  return true;
}

void takeSlot(Registration& reg, const ListedMessage& m) {
  reg.bbsNumbers[static_cast<size_t>(reg.listIndex)] = m.bbsNumber;
  reg.localNumbers[static_cast<size_t>(reg.listIndex)] = m.local;
  ++reg.listIndex;
}

enum class Waiting { Pending, Done, Unknown };

// What header n says of a waiting message that was given number n.
Waiting headerState(RecordFile& index, int n) {
  MessageHeader h;
  if (readHeader(index, n, h) != 0 || h.number != static_cast<float>(n)) return Waiting::Unknown;
  return isDeleted(h) ? Waiting::Pending : Waiting::Done;
}

void openMessageFile(Station& station, const std::string& name) {
  Registration& reg = station.reg;
  const Files::Mode mode = makeRoomFor(station, name);
  const int err = station.io.files.openWrite(name, mode, reg.messageFile);
  if (err != 0) {
    station.journal.error(err, place::kCreateMessageFile, station.lineBuffer, name);
    reg.messageFile.reset();
    reg.textError = err;
    return;
  }
  reg.messageFileName = name;
}

// Header n turns live: its text is on the disk whole.
int makeLive(Station& station, int n) {
  std::unique_ptr<RecordFile> opened;
  RecordFile* index = useIndex(station, opened, place::kWriteMessageLine);
  if (index == nullptr) return kErrBadFileNumber;
  MessageHeader h;
  int err = readHeader(*index, n, h);
  if (err == 0) {
    h.status = " ";
    err = writeHeader(*index, n, h);
  }
  if (err != 0) station.journal.error(err, place::kWriteMessageLine, station.lineBuffer, kIndexName);
  doneWithIndex(station, opened, place::kWriteMessageLine);
  return err;
}

// The BBS's answer to a read: its refusal words first (or nothing at all
// before the prompt) say that it no longer holds the message.
bool answerRefused(const Station& station) {
  const Registration& reg = station.reg;
  if (!reg.textHasLine) return true;
  const SoftwareProfile* p = station.profile;
  return p != nullptr && !p->refuseText.empty() && reg.textFirstLine.rfind(p->refuseText, 0) == 0;
}

// A message the BBS no longer holds (deleted or expired since it was
// listed): neither its header nor any text is kept, and it waits no more.
void dropRefused(Station& station, int n, const std::string& bbsNumber) {
  Registration& reg = station.reg;
  if (reg.messageFile) reg.messageFile->close();
  reg.messageFile.reset();
  reg.messageFileName.clear();
  station.io.files.remove(messageFileName(n));
  // The header stays as registered: marked deleted.
  stopWaiting(reg, n, bbsNumber);
  // The KVT.ERR line names the message and gives the BBS's words.
  std::string said = "R " + bbsNumber;
  if (reg.textHasLine) said += " " + reg.textFirstLine;
  std::swap(said, station.lineBuffer);
  station.journal.error(kErrFileNotFound, place::kReadRefused, station.lineBuffer);
  std::swap(said, station.lineBuffer);
}

// The prompt after a text: the text is complete. Stored whole, its header
// turns live and it leaves the waiting messages; otherwise its file goes and
// it waits for the next call to this BBS.
void finishText(Station& station) {
  Registration& reg = station.reg;
  if (reg.textSlot == 0) return;
  const int n = reg.localNumbers[static_cast<size_t>(reg.textSlot)];
  const std::string bbsNumber = reg.bbsNumbers[static_cast<size_t>(reg.textSlot)];
  reg.textSlot = 0;
  int err = reg.textError;
  reg.textError = 0;
  const bool refused = answerRefused(station);
  if (refused) dropRefused(station, n, bbsNumber);
  reg.textHasLine = false;
  reg.textFirstLine.clear();
  if (refused) return;
  if (reg.messageFile) {
    int closeErr = reg.messageFile->sync();
    const int e = reg.messageFile->close();
    if (closeErr == 0) closeErr = e;
    if (err == 0 && closeErr != 0) station.journal.error(closeErr, place::kWriteMessageLine, station.lineBuffer, reg.messageFileName);
    if (err == 0) err = closeErr;
    reg.messageFile.reset();
    reg.messageFileName.clear();
  }
  if (err == 0) err = makeLive(station, n);
  if (err != 0) {
    station.io.files.remove(messageFileName(n));
    noteMessageNotStored(station.notices, err);
    return;
  }
  // Its live header marks it done in the "RF" file too, which is rewritten
  // at the bye (a rewrite per message would cost a synced file each).
  stopWaiting(reg, n, bbsNumber);
  noteStoredWhole(station.notices);
}

}  // namespace

RecordFile* useIndex(Station& station, std::unique_ptr<RecordFile>& opened, int place) {
  if (station.reg.index) return station.reg.index.get();
  const int err = station.io.files.openRecords(kIndexName, opened);
  if (err != 0) {
    station.journal.error(err, place, station.lineBuffer, kIndexName);
    opened.reset();
    return nullptr;
  }
  return opened.get();
}

void doneWithIndex(Station& station, std::unique_ptr<RecordFile>& opened, int place) {
  if (!opened) return;
  const int err = opened->close();
  if (err != 0) station.journal.error(err, place, station.lineBuffer, kIndexName);
  opened.reset();
}

void abandonMessageText(Station& station) {
  Registration& reg = station.reg;
  if (reg.messageFile) reg.messageFile->close();
  reg.messageFile.reset();
  if (reg.textSlot != 0) station.io.files.remove(messageFileName(reg.localNumbers[static_cast<size_t>(reg.textSlot)]));
  reg.messageFileName.clear();
  reg.textSlot = 0;
  reg.textError = 0;
  reg.textHasLine = false;
  reg.textFirstLine.clear();
}

void beginReading(Station& station, const std::string& bbsCall) {
  Registration& reg = station.reg;
  Files& files = station.io.files;
  abandonMessageText(station);
  reg.numberTooLargeLogged = false;
  reg.damagedControlLogged = false;
  reg.listIndex = 1;
  reg.readIndex = 1;
  if (!loadWaiting(station, bbsCall)) return;
  RecordFile* index = reg.index.get();
  if (index == nullptr || station.profile == nullptr) return;

  // The waiting messages take the slots first, in the order listed.
  bool changed = reg.waitingUnsaved;
  for (size_t i = 0; i < reg.waiting.size() && reg.listIndex <= Registration::kSlots;) {
    ListedMessage& m = reg.waiting[i];
    if (m.local > 0) {
      const Waiting state = headerState(*index, m.local);
      if (state == Waiting::Done) {
        reg.waiting.erase(reg.waiting.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        continue;
      }
      if (state == Waiting::Unknown) {
        m.local = 0;
        changed = true;
      } else if (files.exists(messageFileName(m.local))) {
        // The part of its text that arrived before the call broke.
        files.remove(messageFileName(m.local));
      }
    }
    if (m.local == 0) {
      if (!registerListed(station, *index, m)) break;
      changed = true;
    }
    takeSlot(reg, m);
    ++i;
  }
  if (changed) saveWaiting(station);
}

void registerHeader(Station& station, const std::string& lineIn, const std::string& bbsNumber) {
  Registration& reg = station.reg;
  // Listed again while it waits from an earlier call: stored once.
  if (isWaiting(reg, bbsNumber)) return;

  // The message holds its own copy of the line.
  ListedMessage m{0, bbsNumber, lineIn};
  const std::string& line = m.listLine;
  bool registered = false;
  bool appended = false;
  if (reg.listIndex <= Registration::kSlots) {
    if (station.profile == nullptr) {
      station.journal.error(kErrInvalidArgument, place::kRegisterHeader, station.lineBuffer);
    } else {
      if (!reg.index) {
        const int err = station.io.files.openRecords(kIndexName, reg.index);
        if (err != 0) {
          station.journal.error(err, place::kListIndexOpen, station.lineBuffer, kIndexName);
          reg.index.reset();
        }
      }
      if (reg.index) {
        ControlRecord control;
        const int n = nextNumber(station, *reg.index, control);
        if (n > 0) {
          // The waiting file hears of it first: a crash after the header
          // write finds the message there (and header n not yet live).
          m.local = n;
          appendWaiting(station, m);
          appended = true;
          registered = writeNewHeader(station, *reg.index, control, n, line);
          if (!registered) m.local = 0;
          if (registered) station.journal.log("Registro testata messaggio " + numberText(n) + bbsNumber);
        }
      }
    }
  }
  // Past the call's slots, or no header could be written: it waits for the
  // next call to this BBS. (A line appended with a number whose header
  // failed reads as one without a number: that header does not carry it.)
  if (!appended) appendWaiting(station, m);
  if (registered) takeSlot(reg, m);
  reg.waiting.push_back(std::move(m));
  station.lineBuffer.clear();
}

void registerBodyLine(Station& station, const std::string& line) {
  // line may be lineBuffer itself: every use of it comes before the clear.
  Registration& reg = station.reg;
  const bool prompt = isPrompt(station, line);

  if (prompt && reg.readIndex < reg.listIndex) {
    // The next read command goes first, so the BBS works while the text
    // just finished reaches the disk; a crash in between leaves that text
    // waiting, asked for again at the next call.
    const auto slot = static_cast<size_t>(reg.readIndex);
    const int local = reg.localNumbers[slot];
    const std::string bbsNumber = reg.bbsNumbers[slot];
    station.wire.sendChars("R " + bbsNumber + "\r");
    finishText(station);
    openMessageFile(station, messageFileName(local));
    reg.textSlot = reg.readIndex;
    station.lineBuffer.clear();
    station.journal.log("Registro messaggio " + numberText(local) + " " + bbsNumber);
    ++reg.readIndex;
    return;
  }
  if (prompt) {
    finishText(station);
    endDialogue(station);
    return;
  }
  if (reg.textSlot != 0 && !reg.textHasLine && !line.empty()) {
    reg.textHasLine = true;
    reg.textFirstLine = line;
  }
  if (reg.messageFile && reg.textError == 0) {
    // One KVT.ERR line per text that cannot be stored, not one per line.
    const int err = reg.messageFile->writeLine(line);
    if (err != 0) {
      station.journal.error(err, place::kWriteMessageLine, station.lineBuffer, reg.messageFileName);
      reg.textError = err;
    }
  }
  station.lineBuffer.clear();
}

}  // namespace kvt
