#include "calls/call.h"

#include <algorithm>

#include "calls/download.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/wire.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "store/pending_lists.h"

namespace kvt {

enum class Queued : int { Send, Skip, Unreadable };
namespace {

constexpr size_t kBbsNameWidth = 20;
constexpr size_t kDescriptionWidth = 40;
constexpr char kCtrlZ = '\x1a';

}  // namespace

void Call::killListFile(std::string_view kind, int place) {
  const std::string name = listFileName(kind, schedule_.current().bbsCall);
  const int err = files_.remove(name);
  if (err != 0) journal_.error(err, place, call_.line, name);
  journal_.log("KILL " + name);
}

void Call::endMessages() {
  transfer_.messageText.reset();
  base_.resetTransferCount(schedule_.currentEntry, call_.line);
  call_.step = Command;
  pending_.messagesDone = true;
}

namespace {


}  // namespace

// The header of queued message n: a message deleted since it was queued, or
// one the index does not hold, is passed over for good. An index that cannot
// be opened or read says nothing about the message, which must stay queued.
Queued Call::readQueuedHeader(int n, MessageHeader& header) {
  std::unique_ptr<RecordFile> index;
  int err = files_.openRecords(kIndexName, index);
  if (err == 0) err = readHeader(*index, n, header);
  if (index) {
    const int closeErr = index->close();
    if (closeErr != 0) journal_.error(closeErr, place::kUploadIndex, call_.line, kIndexName);
  }
  if (err != 0 && err != kErrBadRecordNumber) {
    journal_.error(err, place::kUploadIndex, call_.line, kIndexName);
    return Queued::Unreadable;
  }
  // A record past the end of the index reads as zeros: no such message.
  if (err == 0 && header.number != static_cast<float>(n)) err = kErrBadRecordNumber;
  if (err != 0) {
    journal_.error(err, place::kUploadIndex, call_.line, kIndexName);
    return Queued::Skip;
  }
  return isDeleted(header) ? Queued::Skip : Queued::Send;
}

void Call::sendMessageCommand(int n, const MessageHeader& header) {
  call_.step = SendHeader;
  transfer_.messageInFlight = n;
  transfer_.messageInFlightSlot = pending_.pendingSendIndex - 1;
  transfer_.subjectToSend = header.title;
  // One CR only: the BBS takes the very next line as the subject, and an
  // empty line there would cancel the message.
  const std::string command = "S" + header.type.substr(0, 1) + " " + header.to;
  journal_.log(command);
  screen_.printLine(command);
  wire_.sendLine(command);
  transfer_.messageText.reset();
  const int err = files_.openText(messageFileName(n), transfer_.messageText);
  // Without its text the message still ends with "/EX" (messageTextLine).
  if (err != 0) journal_.error(err, place::kOpenMessageText, call_.line, messageFileName(n));
}

void Call::endUploads(bool deleteList) {
  transfer_.uploadFile.reset();
  pending_.uploadList.reset();
  base_.resetTransferCount(schedule_.currentEntry, call_.line);
  call_.step = Command;
  pending_.uploadsDone = true;
  if (deleteList) killListFile("UF", place::kKillUploadList);
}

bool Call::refusedBy(const std::string& line) {
  const SoftwareProfile* p = profile_;
  return p != nullptr && !p->refuseText.empty() && line.rfind(p->refuseText, 0) == 0;
}

void Call::startMessages() {
  PendingList& queue = pending_;
  TransferState& t = transfer_;
  // This prompt follows the "/EX" of the message sent last: it is delivered.
  if (t.messageInFlight != 0) {
    dropQueuedMessage(schedule_, files_, journal_, pending_, t.messageInFlightSlot,
                      call_.line);
    ++t.tally.messagesSent;
  }
  t.messageInFlight = 0;
  do {
    const int last = std::min(queue.pendingLoadIndex, PendingList::kSlots);
    while (queue.pendingSendIndex >= 1 && queue.pendingSendIndex <= last) {
      const int n = queue.pendingNumbers[static_cast<size_t>(queue.pendingSendIndex)];
      ++queue.pendingSendIndex;
      MessageHeader header;
      const Queued q = readQueuedHeader(n, header);
      if (q == Queued::Skip) continue;
      if (q == Queued::Unreadable) {
        // This message and the ones after it stay in the "MF" file for a
        // later call; only those already sent leave it.
        --queue.pendingSendIndex;
        finishPendingList(schedule_, files_, journal_, pending_, call_.line);
        endMessages();
        return;
      }
      sendMessageCommand(n, header);
      return;
    }
    // The numbers sent leave the "MF" file (deleted, and "KILL " logged, when
    // none is left); those that did not fit the table come next.
  } while (finishPendingList(schedule_, files_, journal_, pending_, call_.line));
  endMessages();
}

void Call::refuseMessage() {
  // The words of the BBS are in the working line, so they reach KVT.ERR.
  journal_.error(kErrInvalidArgument, place::kMessageRefused, call_.line);
  TransferState& t = transfer_;
  if (t.messageInFlight != 0)
    dropQueuedMessage(schedule_, files_, journal_, pending_, t.messageInFlightSlot,
                      call_.line);
  t.messageInFlight = 0;
  t.messageText.reset();
  call_.step = Command;
  call_.line.clear();
}

void Call::messageTextLine(const std::string& line) {
  journal_.log(line);
  // The BBS's request for the text is used up here: the tests that follow
  // on the same line must not see it.
  call_.line.clear();
  if (TextReader* text = transfer_.messageText.get()) {
    bool first = true;
    while (!text->atEnd()) {
      const std::string textLine = text->nextLine();
      if (!first) wire_.pause();
      first = false;
      wire_.sendLine(textLine);
      screen_.printLine(textLine);
    }
  }
  transfer_.messageText.reset();
  call_.step = Command;
  wire_.sendLine("/EX");
  screen_.printLine("/EX");
}

void Call::startUploads() {
  TransferState& t = transfer_;
  // This prompt follows the file sent last: it is delivered.
  if (!t.uploadInFlight.empty()) {
    dropServedRequest(schedule_, files_, journal_, "UF", t.uploadInFlight, call_.line);
    ++t.tally.filesUp;
  }
  t.uploadInFlight.clear();
  TextReader* list = pending_.uploadList.get();
  if (list == nullptr) {
    journal_.error(kErrBadFileNumber, place::kReadUploadRequest, call_.line, listFileName("UF", schedule_.current().bbsCall));
    endUploads(false);
    return;
  }
  std::string request;
  while (nextRequest(*list, request)) {
    base_.countTransfer();
    // The local file is opened before the command goes out: a "U " that is
    // not followed by its file would make the BBS store whatever comes next
    // (the next command, the next file) as that file.
    const int err = files_.openText(requestLocalName(request), transfer_.uploadFile);
    if (err != 0) {
      journal_.error(err, place::kOpenUploadFile, call_.line, requestLocalName(request));
      continue;
    }
    const std::string command = "U " + request.substr(0, kBbsNameWidth);
    screen_.printLine(command);
    journal_.log(command);
    wire_.sendLine(command);
    if (profile_ != nullptr && profile_->fbbUpload) {
      // The BBS asks for a description without ending its line, so the
      // question never arrives as a line: the answer goes out at once.
      const std::string description = requestLocalName(request).substr(0, kDescriptionWidth);
      wire_.sendLine(description);
      screen_.printLine(description);
    }
    t.uploadInFlight = request;
    call_.step = Uploading;
    return;
  }
  if (!listHasRequests(*list)) journal_.error(kErrInputPastEnd, place::kReadUploadRequest, call_.line, listFileName("UF", schedule_.current().bbsCall));
  endUploads(true);
}

void Call::uploadLine(const std::string& line) {
  TransferState& t = transfer_;
  if (refusedBy(line)) {
    // Nothing of the file goes out; the request would be refused again at
    // every call, so it leaves the list. The next prompt brings the next.
    journal_.error(kErrInvalidArgument, place::kUploadRefused, call_.line, t.uploadInFlight);
    dropServedRequest(schedule_, files_, journal_, "UF", t.uploadInFlight, call_.line);
    t.uploadInFlight.clear();
    t.uploadFile.reset();
    call_.step = Command;
    call_.line.clear();
    return;
  }
  if (TextReader* file = t.uploadFile.get()) {
    while (!file->atEnd()) {
      wire_.sendLine(file->nextLine());
      wire_.pause();
    }
  }
  if (profile_ != nullptr && profile_->fbbUpload) wire_.sendLine(std::string(1, kCtrlZ));
  t.uploadFile.reset();
  call_.step = Command;
}

}  // namespace kvt
