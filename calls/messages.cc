// Sending the queued messages ("MF" + call): the send command, the subject
// asked for, the text and "/EX"; a message leaves the queue only at the
// prompt after it.
#include <algorithm>

#include "calls/call.h"
#include "core/text.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/wire.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "store/pending_lists.h"

namespace kvt {

void Call::endMessages() {
  transfer_.messageText.reset();
  base_.resetTransferCount(schedule_.currentEntry, call_.line);
  enter(Step::Command);
  pending_.messagesDone = true;
}

// The header of queued message n: a message deleted since it was queued, or
// one the index does not hold, is passed over for good. An index that cannot
// be opened or read says nothing about the message, which must stay queued.
Queued Call::readQueuedHeader(int n, MessageHeader& header) {
  const std::optional<int> read = base_.readOne(n, header, place::kUploadIndex, call_.line);
  if (!read) return Queued::Unreadable;
  int err = *read;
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
  enter(Step::SendHeader);
  transfer_.messageInFlight = n;
  transfer_.messageInFlightSlot = pending_.pendingSendIndex - 1;
  // The base's fields are blank-padded to their widths; the wire carries
  // the words alone, and the route the message was composed with.
  transfer_.subjectToSend = trimBlanks(header.title);
  // One CR only: the BBS takes the very next line as the subject, and an
  // empty line there would cancel the message.
  const std::string command = "S" + header.type.substr(0, 1) + " " + trimBlanks(header.to) + routeOf(header);
  setPhase(CallPhase::SendingMessages);
  journal_.log(command);
  screen_.printLine(command);
  wire_.sendLine(command);
  transfer_.messageText.reset();
  const int err = files_.openText(messageFileName(n), transfer_.messageText);
  // Without its text the message still ends with "/EX" (messageTextLine).
  if (err != 0) journal_.error(err, place::kOpenMessageText, call_.line, messageFileName(n));
}

void Call::startMessages() {
  PendingList& queue = pending_;
  TransferState& t = transfer_;
  // This prompt follows the "/EX" of the message sent last: it is delivered.
  if (t.messageInFlight != 0) {
    const int err = dropQueuedMessage(schedule_, files_, journal_, pending_, t.messageInFlightSlot, call_.line);
    ++summary_.messagesSent;
    t.messageInFlight = 0;
    // Still queued on the disk: any next command would say it is done.
    if (err != 0) {
      breakOffOnDisk();
      return;
    }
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
  enter(Step::Command);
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
  enter(Step::Command);
  wire_.sendLine("/EX");
  screen_.printLine("/EX");
}

// The BBS asks for the subject of the message being sent (or refuses it).
void Call::answerSubjectRequest() {
  const std::string& line = call_.line;
  journal_.log(line);
  if (refusedBy(line)) {
    refuseMessage();
    return;
  }
  const std::string subject = transfer_.subjectToSend;
  wire_.sendLine(subject);
  screen_.printLine(subject);
  wire_.pause();
  enter(Step::SendText);
  journal_.log(subject);
}

}  // namespace kvt
