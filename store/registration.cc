#include "store/registration.h"

#include "store/copies.h"

#include <algorithm>

#include "core/config.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/notices.h"
#include "core/text.h"
#include "core/wire.h"
#include "platform/errors.h"
#include "store/bid_record.h"
#include "store/expiry.h"
#include "store/message_index.h"
#include "store/read_messages.h"
#include "store/waiting_messages.h"

namespace kvt {
namespace {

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

// The BBS's answer to a read: its refusal words first (or nothing at all
// before the prompt) say that it no longer holds the message.
bool answerRefused(const Registration& reg, const SoftwareProfile* p) {
  if (!reg.textHasLine) return true;
  return refusedByProfile(p, reg.textFirstLine);
}

constexpr NumberPlaces kNumberPlaces{place::kRegisterHeader, place::kRegisterDamagedControl,
                                     place::kRegisterNumberTooLarge};

}  // namespace

// A field taken from the list line; on a fault the field keeps what it held.
void Registrar::takeField(std::string_view line, int column, int count, std::string& field, std::string_view received) {
  if (!mid(line, column, count, field)) journal_.error(kErrInvalidArgument, place::kRegisterHeader, received);
}

// Before a MSGn.DAT is created: a file of that name (left by a station that
// reused numbers, or put there by hand) is moved aside, not overwritten.
// Returns the mode to open the new file in: Append when the old one could
// not be moved, so that neither text is lost.
Files::Mode Registrar::makeRoomFor(const std::string& name, std::string_view line) {
  if (!files_.exists(name)) return Files::Mode::Create;
  journal_.error(kErrFileExists, place::kCreateMessageFile, line, name);
  const std::string base = name.substr(0, name.size() - 4);  // without ".DAT"
  for (int i = 0; i < 100; ++i) {
    const std::string aside = base + (i == 0 ? std::string(".OLD") : ".O" + std::to_string(100 + i).substr(1));
    if (files_.exists(aside)) continue;
    // Durable with the new text: its file's first sync syncs the directory.
    const int err = files_.renameUnsynced(name, aside);
    if (err == 0) return Files::Mode::Create;
    journal_.error(err, place::kCreateMessageFile, line, name);
    break;
  }
  return Files::Mode::Append;
}

// The number the next header gets; the damaged and full lines once a list.
TakenNumber Registrar::nextNumber(RecordFile& index, ControlRecord& control, std::string_view line) {
  return base_.takeNumber(index, control, kNumberPlaces, reg_.damagedControlLogged, reg_.numberTooLargeLogged, line);
}

// The fields a list line gives a header: type, to, route, from, title, size.
void Registrar::takeListedFields(const SoftwareProfile& p, const std::string& listLine, MessageHeader& h,
                                 std::string_view line) {
  takeField(listLine, p.typeColumn, 2, h.type, line);
  takeField(listLine, p.toColumn, 7, h.to, line);
  const size_t at = listLine.find('@');
  if (p.atBbsColumn > 0) {
    takeField(listLine, p.atBbsColumn, 6, h.atBbs, line);
  } else if (at != std::string::npos) {
    const int atPos = static_cast<int>(at) + 1;
    takeField(listLine, atPos, 6, h.atBbs, line);
    takeField(listLine, p.toColumn, atPos - p.toColumn, h.to, line);
  }
  takeField(listLine, p.fromColumn, 7, h.from, line);
  takeField(listLine, p.titleColumn, 25, h.title, line);
  std::string size = h.size;
  takeField(listLine, p.sizeColumn, 5, size, line);
  h.size = fitRight(size, 6);
}

// Header n from the list line, marked deleted until its text is stored
// whole, then the ControlRecord. False when either write failed. control is
// the caller's copy as read, used up here.
bool Registrar::writeNewHeader(RecordFile& index, ControlRecord& control, int n, const SoftwareProfile& p,
                               const std::string& listLine, std::string_view line) {
  // The header carries the ControlRecord's bytes as read.
  MessageHeader h = control;
  blankTextFields(h);
  takeListedFields(p, listLine, h, line);
  h.number = static_cast<float>(n);
  // Not live until its text is on the disk whole: a crash, a full disk or a
  // call cut short never leaves a live header with a text cut short.
  h.status = "D";
  const WallTime now = clock_.now();
  h.date = dateText(now);
  h.time = hourMinuteText(now);
  return base_.addHeader(index, control, n, h, place::kRegisterHeader, line);
}

// Gives the message a local number and its header; false when it could not.
bool Registrar::registerListed(RecordFile& index, const SoftwareProfile& p, ListedMessage& m, std::string_view line) {
  ControlRecord control;
  const int n = nextNumber(index, control, line).number;
  if (n == 0) return false;
  m.local = n;
  if (!writeNewHeader(index, control, n, p, m.listLine, line)) {
    m.local = 0;
    return false;
  }
  journal_.log("Registro testata messaggio " + numberText(n) + " " + m.bbsNumber);
  return true;
}

void Registrar::openMessageFile(const std::string& name, std::string_view line) {
  reg_.textStored = reg_.textEnded = reg_.blankHeld = reg_.skipBlank = false;
  const Files::Mode mode = makeRoomFor(name, line);
  const int err = files_.openWrite(name, mode, reg_.messageFile);
  if (err != 0) {
    journal_.error(err, place::kCreateMessageFile, line, name);
    reg_.messageFile.reset();
    reg_.textError = err;
    return;
  }
  reg_.messageFileName = name;
}

// Header n turns live: its text is on the disk whole.
int Registrar::makeLive(int n, std::string_view line) {
  std::unique_ptr<RecordFile> opened;
  RecordFile* index = base_.use(opened, place::kWriteMessageLine, line);
  if (index == nullptr) return kErrBadFileNumber;
  MessageHeader h;
  int err = readHeader(*index, n, h);
  if (err == 0) {
    h.status = " ";
    err = writeHeader(*index, n, h);
  }
  if (err != 0) journal_.error(err, place::kWriteMessageLine, line, kIndexName);
  base_.done(opened, place::kWriteMessageLine, line);
  return err;
}

// A message the BBS no longer holds (deleted or expired since it was
// listed): neither its header nor any text is kept, and it waits no more.
void Registrar::dropRefused(int n, const std::string& bbsNumber) {
  if (reg_.messageFile) reg_.messageFile->close();
  reg_.messageFile.reset();
  reg_.messageFileName.clear();
  files_.remove(messageFileName(n));
  // The header stays as registered: marked deleted.
  stopWaiting(reg_, n, bbsNumber);
  // The KVT.ERR line names the message and gives the BBS's words.
  std::string said = "R " + bbsNumber;
  if (reg_.textHasLine) said += " " + reg_.textFirstLine;
  journal_.error(kErrFileNotFound, place::kReadRefused, said);
}

// The prompt after a text: the text is complete. Stored whole, its header
// turns live and it leaves the waiting messages; otherwise its file goes and
// it waits for the next call to this BBS.
void Registrar::finishText(Notices& notices, const SoftwareProfile* profile, std::string_view line) {
  Registration& reg = reg_;
  if (reg.textSlot == 0) return;
  const int n = reg.localNumbers[static_cast<size_t>(reg.textSlot)];
  const std::string bbsNumber = reg.bbsNumbers[static_cast<size_t>(reg.textSlot)];
  reg.textSlot = 0;
  int err = reg.textError;
  reg.textError = 0;
  const bool refused = answerRefused(reg, profile);
  if (refused) dropRefused(n, bbsNumber);
  reg.textHasLine = false;
  reg.textFirstLine.clear();
  if (refused) {
    reg.textBid.clear();
    return;
  }
  if (reg.messageFile) {
    int closeErr = reg.messageFile->sync();
    const int e = reg.messageFile->close();
    if (closeErr == 0) closeErr = e;
    if (err == 0 && closeErr != 0) journal_.error(closeErr, place::kWriteMessageLine, line, reg.messageFileName);
    if (err == 0) err = closeErr;
    reg.messageFile.reset();
    reg.messageFileName.clear();
  }
  if (err == 0) err = makeLive(n, line);
  if (err != 0) {
    files_.remove(messageFileName(n));
    noteMessageNotStored(notices, err);
    reg.textBid.clear();
    return;
  }
  // Its live header marks it done in the "RF" file too, which is rewritten
  // at the bye (a rewrite per message would cost a synced file each).
  stopWaiting(reg, n, bbsNumber);
  ++reg.textsStored;
  // Read as a user, refused when a forwarding session offers it.
  if (!reg.textBid.empty()) {
    const int bidErr = BidRecord::append(files_, reg.textBid, dayNumberOf(clock_.now()));
    if (bidErr != 0) journal_.error(bidErr, place::kForwardBid, line, kBidRecordName);
    reg.textBid.clear();
  }
  rememberRead(bbsNumber, line);
  noteStoredWhole(notices);
}

void Registrar::endReading(std::string_view line, const std::function<void()>& bye,
                           const std::function<void()>& breakOff) {
  if (reg_.waitingUnsaved) saveWaiting(reg_, files_, journal_, line);
  if (reg_.listingUnrecorded) {
    breakOff();
  } else {
    bye();
  }
  base_.closeBatch(place::kCloseBatch, line);
}

// Read whole: a BBS that lists it again (the session of a call that broke
// after the read) does not have it stored twice.
void Registrar::rememberRead(const std::string& bbsNumber, std::string_view line) {
  Registration& reg = reg_;
  if (reg.readCall != reg.bbsCall) return;  // its list could not be read
  reg.readNumbers.push_back(bbsNumber);
  ReadMessage m;
  m.day = dateText(clock_.now());
  m.bbsNumber = bbsNumber;
  const int err = appendReadMessage(files_, reg.bbsCall, m);
  if (err != 0) journal_.error(err, place::kReadMessagesList, line, readMessagesName(reg.bbsCall));
}

// The messages of bbsCall read whole, unless already in memory.
void Registrar::loadRead(const std::string& bbsCall, std::string_view line) {
  Registration& reg = reg_;
  if (reg.readCall == bbsCall) return;
  reg.readNumbers.clear();
  reg.readCall.clear();
  std::vector<ReadMessage> read;
  const int err = loadReadMessages(files_, bbsCall, dateText(clock_.now()), read);
  if (err != 0) {
    journal_.error(err, place::kReadMessagesList, line, readMessagesName(bbsCall));
    return;
  }
  for (ReadMessage& m : read) reg.readNumbers.push_back(std::move(m.bbsNumber));
  reg.readCall = bbsCall;
}

bool Registrar::wasRead(const std::string& bbsNumber) const {
  return std::find(reg_.readNumbers.begin(), reg_.readNumbers.end(), bbsNumber) != reg_.readNumbers.end();
}

void Registrar::abandonMessageText() {
  Registration& reg = reg_;
  if (reg.messageFile) reg.messageFile->close();
  reg.messageFile.reset();
  if (reg.textSlot != 0) files_.remove(messageFileName(reg.localNumbers[static_cast<size_t>(reg.textSlot)]));
  reg.messageFileName.clear();
  reg.textSlot = 0;
  reg.textError = 0;
  reg.textHasLine = false;
  reg.textFirstLine.clear();
  reg.textBid.clear();
}

void Registrar::beginReading(const SoftwareProfile* profile, const std::string& bbsCall, std::string_view line) {
  Registration& reg = reg_;
  abandonMessageText();
  reg.numberTooLargeLogged = false;
  reg.damagedControlLogged = false;
  reg.listIndex = 1;
  reg.readIndex = 1;
  loadRead(bbsCall, line);
  if (!loadWaiting(reg, files_, journal_, bbsCall, line)) return;
  RecordFile* index = base_.index();
  if (index == nullptr || profile == nullptr) return;
  collectCopyKeys(*index, reg.heldCopies);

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
      } else if (files_.exists(messageFileName(m.local))) {
        // The part of its text that arrived before the call broke.
        files_.remove(messageFileName(m.local));
      }
    }
    if (m.local == 0) {
      if (!registerListed(*index, *profile, m, line)) break;
      changed = true;
    }
    takeSlot(reg, m);
    ++i;
  }
  if (changed) saveWaiting(reg, files_, journal_, line);
}

void Registrar::registerHeader(const SoftwareProfile* profile, std::string_view line, const std::string& bbsNumber) {
  Registration& reg = reg_;
  // Listed again while it waits from an earlier call, or read whole by one
  // (its BBS still in that call's session): stored once.
  if (isWaiting(reg, bbsNumber) || wasRead(bbsNumber)) return;
  // The station's own message, listed back by the BBS it went to, and a
  // copy of one the base holds (the same bulletin on another BBS) are not
  // read again.
  if (profile != nullptr) {
    MessageHeader listed;
    blankTextFields(listed);
    takeListedFields(*profile, std::string(line.substr(0, kListLineLimit)), listed, line);
    if (sameStation(listed.from, reg.ownCall)) {
      journal_.log("Messaggio proprio, non letto " + bbsNumber);
      return;
    }
    if (reg.heldCopies.count(copyKey(listed)) != 0) {
      journal_.log("Messaggio gia' in archivio, non letto " + bbsNumber);
      return;
    }
  }

  // The message holds its own copy of the line.
  ListedMessage m{0, bbsNumber, std::string(line.substr(0, kListLineLimit))};
  bool registered = false;
  bool appended = false;
  if (reg.listIndex <= Registration::kSlots) {
    if (profile == nullptr) {
      journal_.error(kErrInvalidArgument, place::kRegisterHeader, line);
    } else {
      base_.open(place::kListIndexOpen, line);
      if (RecordFile* index = base_.index(); index != nullptr) {
        ControlRecord control;
        const int n = nextNumber(*index, control, line).number;
        if (n > 0) {
          // The waiting file hears of it first: a crash after the header
          // write finds the message there (and header n not yet live).
          m.local = n;
          appendWaiting(reg, files_, journal_, m, line);
          appended = true;
          registered = writeNewHeader(*index, control, n, *profile, m.listLine, line);
          if (!registered) m.local = 0;
          if (registered) journal_.log("Registro testata messaggio " + numberText(n) + " " + bbsNumber);
        }
      }
    }
  }
  // Past the call's slots, or no header could be written: it waits for the
  // next call to this BBS. (A line appended with a number whose header
  // failed reads as one without a number: that header does not carry it.)
  if (!appended) appendWaiting(reg, files_, journal_, m, line);
  if (registered) takeSlot(reg, m);
  reg.waiting.push_back(std::move(m));
}

ReadStep Registrar::registerBodyLine(Wire& wire, Notices& notices, const SoftwareProfile* profile,
                                     std::string_view promptText, std::string_view line) {
  Registration& reg = reg_;
  const bool prompt = holdsPrompt(line, promptText);

  if (prompt && reg.readIndex < reg.listIndex) {
    // The next read command goes first, so the BBS works while the text
    // just finished reaches the disk; a crash in between leaves that text
    // waiting, asked for again at the next call.
    const auto slot = static_cast<size_t>(reg.readIndex);
    const int local = reg.localNumbers[slot];
    const std::string bbsNumber = reg.bbsNumbers[slot];
    wire.sendChars("R " + bbsNumber + "\r");
    finishText(notices, profile, line);
    openMessageFile(messageFileName(local), line);
    reg.textSlot = reg.readIndex;
    journal_.log("Registro messaggio " + numberText(local) + " " + bbsNumber);
    ++reg.readIndex;
    return ReadStep::Reading;
  }
  if (prompt) {
    finishText(notices, profile, line);
    return ReadStep::LastRead;
  }
  if (reg.textSlot != 0 && !reg.textHasLine && !line.empty()) {
    reg.textHasLine = true;
    reg.textFirstLine = line;
  }
  if (reg.textSlot != 0 && reg.textBid.empty()) reg.textBid = bidOfReadHeader(line);
  if (reg.textSlot != 0) storeTextLine(profile, line);
  return ReadStep::Reading;
}

// One line of the BBS's answer to a read, kept when it is the message's:
// not the blank lines before it, not the BBS's words that END and SKIP
// name (with the blank line the BBS puts before its end line or after its
// skipped one), nothing after the end line.
void Registrar::storeTextLine(const SoftwareProfile* profile, std::string_view line) {
  Registration& reg = reg_;
  if (reg.textEnded) return;
  const MailOptions none;
  const MailOptions& options = profile ? profile->mail : none;
  if (startsAfterBlanks(line, options.endText)) {
    reg.textEnded = true;
    reg.blankHeld = false;
    return;
  }
  if (startsAfterBlanks(line, options.skipText)) {
    reg.skipBlank = true;
    return;
  }
  const bool blank = line.empty();
  if (blank) {
    if (reg.skipBlank || !reg.textStored) {
      reg.skipBlank = false;
      return;
    }
    if (!options.endText.empty()) {
      // Held until a line shows whether it was the text's or the BBS's.
      if (reg.blankHeld) writeTextLine("");
      reg.blankHeld = true;
      return;
    }
  }
  reg.skipBlank = false;
  if (reg.blankHeld) writeTextLine("");
  reg.blankHeld = false;
  writeTextLine(line);
  reg.textStored = true;
}

void Registrar::writeTextLine(std::string_view line) {
  Registration& reg = reg_;
  if (!reg.messageFile || reg.textError != 0) return;
  // One KVT.ERR line per text that cannot be stored, not one per line.
  const int err = reg.messageFile->writeLine(line);
  if (err != 0) {
    journal_.error(err, place::kWriteMessageLine, line, reg.messageFileName);
    reg.textError = err;
  }
}

bool refusedByProfile(const SoftwareProfile* profile, std::string_view answer) {
  return profile != nullptr && !profile->refuseText.empty() && answer.substr(0, profile->refuseText.size()) == profile->refuseText;
}

}  // namespace kvt
