// The message base: KVT.MES (format in store/message_index.h) as the station
// uses it. It owns the index handle a list phase keeps open, hands out
// message numbers and writes a new message's header with the ControlRecord
// that gives the number out, and keeps the count of transfers of the phase
// under way that the ControlRecord carries across a restart.
//
// Contract:
// - A number is taken past every record the file holds (highestNumber), at
//   least 2 and at most kMaxMessageNumber, so a damaged lastNumber never
//   leads to a live header being overwritten.
// - A header marked deleted ("D") belongs to a batch of headers waiting for
//   their texts: the batch is marked open (dirtyFlag "1") in the
//   ControlRecord before the header reaches the disk, so a crash in between
//   still leads to the check at start-up. A live header leaves the flag as
//   it finds it ("1" stays, anything else becomes "0").
// - When the ControlRecord cannot be written after the header, lastNumber
//   did not move: the number lies behind the file's end and is not handed
//   out again, and a live header is marked deleted so that no live header
//   is left for a number that was not given out.
// - Every failure is logged through the journal at the caller's place, with
//   the received line the caller was handling (empty when none).
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "store/message_index.h"

namespace kvt {

class Journal;

// Highest message number handed out: numbers have at most four digits.
inline constexpr int kMaxMessageNumber = 9999;

// Where the failures of taking a number are logged, and whether the
// damaged-ControlRecord and base-full lines were already logged (a list logs
// each once; the caller keeps the flags).
struct NumberPlaces {
  int unreadable = 0;  // the ControlRecord cannot be read
  int damaged = 0;     // lastNumber disagrees with the file
  int full = 0;        // no number left
};

struct TakenNumber {
  int number = 0;  // 0 = none can safely be taken
  bool full = false;
};

class MessageBase {
 public:
  MessageBase(Files& files, Journal& journal) : files_(files), journal_(journal) {}
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  // The handle a list phase keeps open; null when none is.
  RecordFile* index() const { return index_.get(); }
  bool isOpen() const { return index_ != nullptr; }
  // Opens the kept handle when it is not open; an error is logged at place
  // and returned (then none is open).
  int open(int place, std::string_view line);
  // Closes the kept handle (an error logged at place); nothing when none.
  void close(int place, std::string_view line);
  // Lets the kept handle go without a word (the program's end, tests).
  void letGo();
  // KVT.MES made when there is none (a new station: no error), as one empty
  // line; only a failure to make it is logged, at place.
  void ensureExists(int place);
  // A handle of its own for a caller that works through the whole index
  // at once (start-up's check); the error is returned, not logged.
  int openSeparate(std::unique_ptr<RecordFile>& out) { return files_.openRecords(kIndexName, out); }

  // The index for one operation: the kept handle, or one opened here into
  // opened (null when it could not be opened, the error logged at place);
  // done closes what was opened here.
  RecordFile* use(std::unique_ptr<RecordFile>& opened, int place, std::string_view line);
  void done(std::unique_ptr<RecordFile>& opened, int place, std::string_view line);
  // The header of message n (readHeader) through the kept handle, or one
  // opened for this read alone. Opening and closing errors are logged at
  // place; nothing when the index could not be opened. Otherwise the read's
  // own result, not logged (kErrBadRecordNumber: past the file's end).
  std::optional<int> readOne(int n, MessageHeader& header, int place, std::string_view line);

  // Reads the ControlRecord into control and takes the next number (see the
  // contract). damagedLogged and fullLogged say whether those lines were
  // logged already and are set when they are.
  TakenNumber takeNumber(RecordFile& index, ControlRecord& control, const NumberPlaces& places, bool& damagedLogged,
                         bool& fullLogged, std::string_view line);
  // Writes header h as message n, then the ControlRecord that hands n out;
  // control is the caller's copy as read for the number, used up here. False
  // when a write failed (logged at place).
  bool addHeader(RecordFile& index, ControlRecord& control, int n, MessageHeader h, int place, std::string_view line);
  // Marks the batch of headers closed (dirtyFlag "0"): every text is stored,
  // the next start-up need not check the index.
  void closeBatch(int place, std::string_view line);

  // The transfers of the phase under way, kept in the ControlRecord with the
  // schedule entry so that a restart goes on where the call stopped.
  int transferCount() const { return transferCount_; }
  void setTransferCount(int count) { transferCount_ = count; }
  void countTransfer() { ++transferCount_; }
  // Stores the count and scheduleEntry in the ControlRecord (the kept handle
  // or one opened for it); failures logged.
  void storeTransferState(int scheduleEntry, std::string_view line);
  // The count back to 0, then storeTransferState.
  void resetTransferCount(int scheduleEntry, std::string_view line);

 private:
  Files& files_;
  Journal& journal_;
  std::unique_ptr<RecordFile> index_;
  int transferCount_ = 0;
};

}  // namespace kvt
