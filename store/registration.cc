#include "store/registration.h"

#include "core/error_places.h"
#include "core/logs.h"
#include "core/station.h"
#include "core/text.h"
#include "core/wire.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "store/message_index.h"

namespace kvt {
namespace {

// An empty prompt text (a broken profile) matches nothing, as in the
// receive handler.
bool isPrompt(const Station& station, std::string_view line) {
  return !station.promptText.empty() && line.find(station.promptText) != std::string_view::npos;
}

// The substring of at most count characters from the 1-based position start,
// empty past the end of the line. A position below 1 or a negative count is
// a fault of the profile or of the line, reported by returning false.
bool mid(std::string_view line, int start, int count, std::string& out) {
  if (start < 1 || count < 0) return false;
  const auto from = static_cast<size_t>(start - 1);
  out = from >= line.size() ? std::string() : std::string(line.substr(from, static_cast<size_t>(count)));
  return true;
}

// A field taken from the list line; on a fault the field keeps what it held.
void takeField(Station& station, std::string_view line, int column, int count, std::string& field) {
  std::string value;
  if (mid(line, column, count, value)) {
    field = value;
  } else {
    logError(station, kErrInvalidArgument, place::kRegisterHeader);
  }
}

// Before a MSGn.DAT is created: a file of that name (left by a station that
// reused numbers, or put there by hand) is moved aside, not overwritten.
// Returns the mode to open the new file in: Append when the old one could
// not be moved, so that neither text is lost.
Files::Mode makeRoomFor(Station& station, const std::string& name) {
  Files& files = station.io.files;
  if (!files.exists(name)) return Files::Mode::Create;
  logError(station, kErrFileExists, place::kCreateMessageFile);
  const std::string base = name.substr(0, name.size() - 4);  // without ".DAT"
  for (int i = 0; i < 100; ++i) {
    const std::string aside = base + (i == 0 ? std::string(".OLD") : ".O" + std::to_string(100 + i).substr(1));
    if (files.exists(aside)) continue;
    const int err = files.rename(name, aside);
    if (err == 0) return Files::Mode::Create;
    logError(station, err, place::kCreateMessageFile);
    break;
  }
  return Files::Mode::Append;
}

void openMessageFile(Station& station, const std::string& name) {
  Registration& reg = station.reg;
  closeMessageFile(station);
  const Files::Mode mode = makeRoomFor(station, name);
  const int err = station.io.files.openWrite(name, mode, reg.messageFile);
  if (err != 0) {
    logError(station, err, place::kCreateMessageFile);
    reg.messageFile.reset();
    return;
  }
  reg.messageFileName = name;
}

// The bye: every text is on the disk, so the batch can be marked closed.
void closeBatch(Station& station) {
  closeMessageFile(station);
  appendLog(station, "B\r");
  station.call.step = Idle;
  sendChars(station, "B\r");
  sendPause(station);

  std::unique_ptr<RecordFile> opened;
  RecordFile* index = station.reg.index.get();
  if (index == nullptr) {
    const int err = station.io.files.openRecords(kIndexName, opened);
    if (err != 0) {
      logError(station, err, place::kCloseBatch);
      return;
    }
    index = opened.get();
  }
  ControlRecord control;
  int err = readControl(*index, control);
  if (err == 0) {
    control.dirtyFlag = "0";
    err = writeControl(*index, control);
  }
  if (err != 0) logError(station, err, place::kCloseBatch);
  if (opened) {
    err = opened->close();
    if (err != 0) logError(station, err, place::kCloseBatch);
  }
}

}  // namespace

void closeMessageFile(Station& station) {
  Registration& reg = station.reg;
  if (!reg.messageFile) return;
  int err = reg.messageFile->sync();
  const int closeErr = reg.messageFile->close();
  if (err == 0) err = closeErr;
  if (err != 0) logError(station, err, place::kWriteMessageLine);
  reg.messageFile.reset();
  reg.messageFileName.clear();
}

void registerHeader(Station& station, const std::string& line, bool verdict) {
  registerHeader(station, line, verdict, line.substr(0, 5));
}

void registerHeader(Station& station, const std::string& lineIn, bool verdict, const std::string& bbsNumber) {
  if (!verdict) return;
  const std::string line = lineIn;  // lineIn may be lineBuffer itself
  Registration& reg = station.reg;

  if (reg.listIndex > Registration::kSlots) {
    // The slots of this run are used up: the message stays on the BBS and
    // is listed again at the next call, once the tables have been emptied.
    if (!reg.tablesFullLogged) logError(station, kErrIndexOutOfRange, place::kRegisterTablesFull);
    reg.tablesFullLogged = true;
    return;
  }
  if (station.profile == nullptr) {
    logError(station, kErrInvalidArgument, place::kRegisterHeader);
    return;
  }
  if (!reg.index) {
    const int err = station.io.files.openRecords(kIndexName, reg.index);
    if (err != 0) {
      logError(station, err, place::kListIndexOpen);
      reg.index.reset();
      return;
    }
  }
  RecordFile& index = *reg.index;

  ControlRecord control;
  int err = readControl(index, control);
  if (err != 0) {
    logError(station, err, place::kRegisterHeader);
    return;
  }
  int n = lastNumberOf(control) + 1;
  if (n < 2) n = 2;
  if (n > kMaxMessageNumber) {
    if (!reg.numberTooLargeLogged) logError(station, kErrOverflow, place::kRegisterNumberTooLarge);
    reg.numberTooLargeLogged = true;
    return;
  }
  // The header carries the ControlRecord's bytes as read.
  MessageHeader h = control;
  // The batch is marked open before its first header reaches the disk, so a
  // crash between the two writes still leads to the check at start-up.
  if (control.dirtyFlag != "1") {
    control.dirtyFlag = "1";
    err = writeControl(index, control);
    if (err != 0) {
      logError(station, err, place::kRegisterHeader);
      return;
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
  h.status = " ";
  std::string size = h.size;
  takeField(station, line, p.sizeColumn, 5, size);
  h.size = fitRight(size, 6);
  const WallTime now = station.io.clock.now();
  h.date = dateText(now);
  h.time = hourMinuteText(now);

  err = writeHeader(index, n, h);
  if (err != 0) {
    logError(station, err, place::kRegisterHeader);
    return;
  }
  blankTextFields(control);
  control.number = static_cast<float>(n);
  control.dirtyFlag = "1";
  err = writeControl(index, control);
  if (err != 0) {
    // lastNumber did not move, so n would be handed out again: leave the
    // slot free (the header without text is repaired by the check).
    logError(station, err, place::kRegisterHeader);
    return;
  }
  reg.bbsNumbers[static_cast<size_t>(reg.listIndex)] = bbsNumber;
  reg.localNumbers[static_cast<size_t>(reg.listIndex)] = n;
  ++reg.listIndex;
  appendLog(station, "Registro testata messaggio " + numberText(n) + reg.bbsNumbers[static_cast<size_t>(reg.listIndex - 1)]);
  station.lineBuffer.clear();
}

void registerBodyLine(Station& station, const std::string& lineIn) {
  const std::string line = lineIn;  // lineIn may be lineBuffer itself
  Registration& reg = station.reg;
  const bool prompt = isPrompt(station, line);

  // The prompt closes the text of the message asked for last.
  if (prompt) reg.readInFlight = false;
  if (prompt && reg.readIndex < reg.listIndex) {
    const auto slot = static_cast<size_t>(reg.readIndex);
    const int local = reg.localNumbers[slot];
    openMessageFile(station, messageFileName(local));
    sendChars(station, "R " + reg.bbsNumbers[slot] + "\r");
    station.lineBuffer.clear();
    appendLog(station, "Registro messaggio " + numberText(local) + " " + reg.bbsNumbers[slot]);
    ++reg.readIndex;
    reg.readInFlight = true;
    return;
  }
  if (prompt) {
    closeBatch(station);
    return;
  }
  if (reg.messageFile) {
    const int err = reg.messageFile->writeLine(line);
    if (err != 0) logError(station, err, place::kWriteMessageLine);
  }
  station.lineBuffer.clear();
}

}  // namespace kvt
