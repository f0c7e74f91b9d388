#include "store/message_base.h"

#include <algorithm>

#include "core/error_places.h"
#include "core/journal.h"
#include "platform/errors.h"

namespace kvt {

int MessageBase::open(int place, std::string_view line) {
  if (index_) return 0;
  const int err = files_.openRecords(kIndexName, index_);
  if (err != 0) {
    journal_.error(err, place, line, kIndexName);
    // Keeps isOpen false after a failed open, whatever openRecords left in the pointer.
    index_.reset();
  }
  return err;
}

void MessageBase::close(int place, std::string_view line) {
  if (!index_) return;
  const int err = index_->close();
  if (err != 0) journal_.error(err, place, line, kIndexName);
  // The handle is dropped even when closing failed, so a later open starts afresh.
  index_.reset();
}

void MessageBase::letGo() {
  if (index_) index_->close();
  index_.reset();
}

// With a kept handle, opened stays empty, which is how done knows there is nothing to close. The
// caller doesn't own the returned pointer.
RecordFile* MessageBase::use(std::unique_ptr<RecordFile>& opened, int place, std::string_view line) {
  if (index_) return index_.get();
  const int err = files_.openRecords(kIndexName, opened);
  if (err != 0) {
    journal_.error(err, place, line, kIndexName);
    opened.reset();
    return nullptr;
  }
  return opened.get();
}

void MessageBase::done(std::unique_ptr<RecordFile>& opened, int place, std::string_view line) {
  if (!opened) return;
  const int err = opened->close();
  if (err != 0) journal_.error(err, place, line, kIndexName);
  opened.reset();
}

void MessageBase::ensureExists(int place) {
  if (files_.exists(kIndexName)) return;
  std::unique_ptr<FileWriter> out;
  int err = files_.openWrite(kIndexName, Files::Mode::Create, out);
  if (err == 0) err = out->writeLine("");
  // Synced at once (the first sync of a created file syncs its directory
  // too): what is written into it later counts only if the file itself
  // survives a power cut.
  if (err == 0) err = out->sync();
  if (out) {
    const int closeErr = out->close();
    if (err == 0) err = closeErr;
  }
  if (err != 0) journal_.error(err, place, {}, kIndexName);
}

std::optional<int> MessageBase::readOne(int n, MessageHeader& header, int place, std::string_view line) {
  std::unique_ptr<RecordFile> opened;
  RecordFile* index = use(opened, place, line);
  if (index == nullptr) return std::nullopt;
  const int err = readHeader(*index, n, header);
  done(opened, place, line);
  return err;
}

TakenNumber MessageBase::takeNumber(RecordFile& index, ControlRecord& control, const NumberPlaces& places,
                                    bool& damagedLogged, bool& fullLogged, std::string_view line) {
  const int err = readControl(index, control);
  if (err != 0) {
    // Without the ControlRecord there is no safe number to take.
    journal_.error(err, places.unreadable, line, kIndexName);
    return {};
  }
  bool damaged = false;
  // A file of 300 bytes counts as 3 records, a partial one included, so the next number is 4. An
  // empty file would give 1, the ControlRecord's own place, hence the floor of 2.
  const int n = std::max(highestNumber(files_, control, damaged) + 1, 2);
  if (damaged && !damagedLogged) journal_.error(kErrBadRecordNumber, places.damaged, line);
  if (damaged) damagedLogged = true;
  if (n > kMaxMessageNumber) {
    if (!fullLogged) journal_.error(kErrOverflow, places.full, line);
    fullLogged = true;
    // The full mark tells this zero from the one returned for an unreadable ControlRecord.
    return {0, true};
  }
  return {n, false};
}

bool MessageBase::addHeader(RecordFile& index, ControlRecord& control, int n, MessageHeader h, int place,
                            std::string_view line) {
  // The first "D" header of a batch costs three writes (flag, header, number); later ones find the
  // flag at "1" and cost two. If the flag cannot be written, no header is written either.
  if (isDeleted(h) && control.dirtyFlag != "1") {
    control.dirtyFlag = "1";
    const int err = writeControl(index, control);
    if (err != 0) {
      journal_.error(err, place, line, kIndexName);
      return false;
    }
  }
  int err = writeHeader(index, n, h);
  if (err != 0) {
    journal_.error(err, place, line, kIndexName);
    return false;
  }
  blankTextFields(control);
  control.number = static_cast<float>(n);
  // A batch left open (by this list, or by an interrupted call whose
  // headers may still lack their texts) stays open: only its end or the
  // next start-up's check may close it.
  if (control.dirtyFlag != "1") control.dirtyFlag = "0";
  err = writeControl(index, control);
  if (err != 0) {
    journal_.error(err, place, line, kIndexName);
    // A header already "D" needs no second write. The outcome of this one is not checked, as the
    // call fails either way.
    if (!isDeleted(h)) {
      h.status = "D";
      writeHeader(index, n, h);
    }
    return false;
  }
  return true;
}

void MessageBase::closeBatch(int place, std::string_view line) {
  std::unique_ptr<RecordFile> opened;
  RecordFile* index = use(opened, place, line);
  if (index == nullptr) return;
  ControlRecord control;
  int err = readControl(*index, control);
  if (err == 0) {
    // The record is read first so that lastNumber and the transfer counters are written back
    // unchanged.
    control.dirtyFlag = "0";
    err = writeControl(*index, control);
  }
  if (err != 0) journal_.error(err, place, line, kIndexName);
  done(opened, place, line);
}

void MessageBase::storeTransferState(int scheduleEntry, std::string_view line) {
  std::unique_ptr<RecordFile> opened;
  RecordFile* index = use(opened, place::kStoreTransferState, line);
  if (index == nullptr) return;
  const int err = writeTransferState(*index, transferCount_, scheduleEntry);
  if (err != 0) journal_.error(err, place::kStoreTransferState, line, kIndexName);
  done(opened, place::kStoreTransferState, line);
}

void MessageBase::resetTransferCount(int scheduleEntry, std::string_view line) {
  // The count in memory is 0 even if storing it then fails.
  transferCount_ = 0;
  storeTransferState(scheduleEntry, line);
}

}  // namespace kvt
