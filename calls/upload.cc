#include "calls/upload.h"

#include <algorithm>

#include "calls/download.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/station.h"
#include "core/wire.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "store/pending_lists.h"

namespace kvt {
namespace {

constexpr size_t kBbsNameWidth = 20;
constexpr size_t kDescriptionWidth = 40;
constexpr char kCtrlZ = '\x1a';

void killListFile(Station& station, std::string_view kind, int place) {
  const std::string name = listFileName(kind, station.schedule.current().bbsCall);
  const int err = station.io.files.remove(name);
  if (err != 0) station.journal.error(err, place, station.call.line, name);
  station.journal.log("KILL " + name);
}

void endMessages(Station& station) {
  station.transfer.messageText.reset();
  station.messageBase.resetTransferCount(station.schedule.currentEntry, station.call.line);
  station.call.step = Command;
  station.pending.messagesDone = true;
}

enum class Queued { Send, Skip, Unreadable };

// The header of queued message n: a message deleted since it was queued, or
// one the index does not hold, is passed over for good. An index that cannot
// be opened or read says nothing about the message, which must stay queued.
Queued readQueuedHeader(Station& station, int n, MessageHeader& header) {
  std::unique_ptr<RecordFile> index;
  int err = station.io.files.openRecords(kIndexName, index);
  if (err == 0) err = readHeader(*index, n, header);
  if (index) {
    const int closeErr = index->close();
    if (closeErr != 0) station.journal.error(closeErr, place::kUploadIndex, station.call.line, kIndexName);
  }
  if (err != 0 && err != kErrBadRecordNumber) {
    station.journal.error(err, place::kUploadIndex, station.call.line, kIndexName);
    return Queued::Unreadable;
  }
  // A record past the end of the index reads as zeros: no such message.
  if (err == 0 && header.number != static_cast<float>(n)) err = kErrBadRecordNumber;
  if (err != 0) {
    station.journal.error(err, place::kUploadIndex, station.call.line, kIndexName);
    return Queued::Skip;
  }
  return isDeleted(header) ? Queued::Skip : Queued::Send;
}

void sendMessageCommand(Station& station, int n, const MessageHeader& header) {
  station.call.step = SendHeader;
  station.transfer.messageInFlight = n;
  station.transfer.messageInFlightSlot = station.pending.pendingSendIndex - 1;
  station.transfer.subjectToSend = header.title;
  // One CR only: the BBS takes the very next line as the subject, and an
  // empty line there would cancel the message.
  const std::string command = "S" + header.type.substr(0, 1) + " " + header.to;
  station.journal.log(command);
  station.io.screen.printLine(command);
  station.wire.sendLine(command);
  station.transfer.messageText.reset();
  const int err = station.io.files.openText(messageFileName(n), station.transfer.messageText);
  // Without its text the message still ends with "/EX" (messageTextLine).
  if (err != 0) station.journal.error(err, place::kOpenMessageText, station.call.line, messageFileName(n));
}

void endUploads(Station& station, bool deleteList) {
  station.transfer.uploadFile.reset();
  station.pending.uploadList.reset();
  station.messageBase.resetTransferCount(station.schedule.currentEntry, station.call.line);
  station.call.step = Command;
  station.pending.uploadsDone = true;
  if (deleteList) killListFile(station, "UF", place::kKillUploadList);
}

}  // namespace

bool refusedBy(const Station& station, const std::string& line) {
  const SoftwareProfile* p = station.profile;
  return p != nullptr && !p->refuseText.empty() && line.rfind(p->refuseText, 0) == 0;
}

void startMessages(Station& station) {
  PendingList& queue = station.pending;
  TransferState& t = station.transfer;
  // This prompt follows the "/EX" of the message sent last: it is delivered.
  if (t.messageInFlight != 0)
    dropQueuedMessage(station.schedule, station.io.files, station.journal, station.pending, t.messageInFlightSlot,
                      station.call.line);
  t.messageInFlight = 0;
  do {
    const int last = std::min(queue.pendingLoadIndex, PendingList::kSlots);
    while (queue.pendingSendIndex >= 1 && queue.pendingSendIndex <= last) {
      const int n = queue.pendingNumbers[static_cast<size_t>(queue.pendingSendIndex)];
      ++queue.pendingSendIndex;
      MessageHeader header;
      const Queued q = readQueuedHeader(station, n, header);
      if (q == Queued::Skip) continue;
      if (q == Queued::Unreadable) {
        // This message and the ones after it stay in the "MF" file for a
        // later call; only those already sent leave it.
        --queue.pendingSendIndex;
        finishPendingList(station.schedule, station.io.files, station.journal, station.pending, station.call.line);
        endMessages(station);
        return;
      }
      sendMessageCommand(station, n, header);
      return;
    }
    // The numbers sent leave the "MF" file (deleted, and "KILL " logged, when
    // none is left); those that did not fit the table come next.
  } while (finishPendingList(station.schedule, station.io.files, station.journal, station.pending, station.call.line));
  endMessages(station);
}

void refuseMessage(Station& station) {
  // The words of the BBS are in lineBuffer, so they reach KVT.ERR.
  station.journal.error(kErrInvalidArgument, place::kMessageRefused, station.call.line);
  TransferState& t = station.transfer;
  if (t.messageInFlight != 0)
    dropQueuedMessage(station.schedule, station.io.files, station.journal, station.pending, t.messageInFlightSlot,
                      station.call.line);
  t.messageInFlight = 0;
  t.messageText.reset();
  station.call.step = Command;
  station.call.line.clear();
}

void messageTextLine(Station& station, const std::string& line) {
  station.journal.log(line);
  // The BBS's request for the text is used up here: the tests that follow
  // on the same line must not see it.
  station.call.line.clear();
  if (TextReader* text = station.transfer.messageText.get()) {
    bool first = true;
    while (!text->atEnd()) {
      const std::string textLine = text->nextLine();
      if (!first) station.wire.pause();
      first = false;
      station.wire.sendLine(textLine);
      station.io.screen.printLine(textLine);
    }
  }
  station.transfer.messageText.reset();
  station.call.step = Command;
  station.wire.sendLine("/EX");
  station.io.screen.printLine("/EX");
}

void startUploads(Station& station) {
  TransferState& t = station.transfer;
  // This prompt follows the file sent last: it is delivered.
  if (!t.uploadInFlight.empty())
    dropServedRequest(station.schedule, station.io.files, station.journal, "UF", t.uploadInFlight, station.call.line);
  t.uploadInFlight.clear();
  TextReader* list = station.pending.uploadList.get();
  if (list == nullptr) {
    station.journal.error(kErrBadFileNumber, place::kReadUploadRequest, station.call.line, listFileName("UF", station.schedule.current().bbsCall));
    endUploads(station, false);
    return;
  }
  std::string request;
  while (nextRequest(*list, request)) {
    station.messageBase.countTransfer();
    // The local file is opened before the command goes out: a "U " that is
    // not followed by its file would make the BBS store whatever comes next
    // (the next command, the next file) as that file.
    const int err = station.io.files.openText(requestLocalName(request), station.transfer.uploadFile);
    if (err != 0) {
      station.journal.error(err, place::kOpenUploadFile, station.call.line, requestLocalName(request));
      continue;
    }
    const std::string command = "U " + request.substr(0, kBbsNameWidth);
    station.io.screen.printLine(command);
    station.journal.log(command);
    station.wire.sendLine(command);
    if (station.profile != nullptr && station.profile->fbbUpload) {
      // The BBS asks for a description without ending its line, so the
      // question never arrives as a line: the answer goes out at once.
      const std::string description = requestLocalName(request).substr(0, kDescriptionWidth);
      station.wire.sendLine(description);
      station.io.screen.printLine(description);
    }
    t.uploadInFlight = request;
    station.call.step = Uploading;
    return;
  }
  if (!listHasRequests(*list)) station.journal.error(kErrInputPastEnd, place::kReadUploadRequest, station.call.line, listFileName("UF", station.schedule.current().bbsCall));
  endUploads(station, true);
}

void uploadLine(Station& station, const std::string& line) {
  TransferState& t = station.transfer;
  if (refusedBy(station, line)) {
    // Nothing of the file goes out; the request would be refused again at
    // every call, so it leaves the list. The next prompt brings the next.
    station.journal.error(kErrInvalidArgument, place::kUploadRefused, station.call.line, t.uploadInFlight);
    dropServedRequest(station.schedule, station.io.files, station.journal, "UF", t.uploadInFlight, station.call.line);
    t.uploadInFlight.clear();
    t.uploadFile.reset();
    station.call.step = Command;
    station.call.line.clear();
    return;
  }
  if (TextReader* file = t.uploadFile.get()) {
    while (!file->atEnd()) {
      station.wire.sendLine(file->nextLine());
      station.wire.pause();
    }
  }
  if (station.profile != nullptr && station.profile->fbbUpload) station.wire.sendLine(std::string(1, kCtrlZ));
  t.uploadFile.reset();
  station.call.step = Command;
}

}  // namespace kvt
