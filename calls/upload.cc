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

namespace {

constexpr size_t kDescriptionWidth = 40;

}  // namespace

void Call::killListFile(std::string_view kind, int place) {
  const std::string name = listFileName(kind, schedule_.current().bbsCall);
  const int err = files_.remove(name);
  if (err != 0) journal_.error(err, place, call_.line, name);
  journal_.log("KILL " + name);
}

void Call::endUploads(bool deleteList) {
  transfer_.uploadFile.reset();
  pending_.uploadList.reset();
  base_.resetTransferCount(schedule_.currentEntry, call_.line);
  enter(Step::Command);
  pending_.uploadsDone = true;
  if (deleteList) killListFile("UF", place::kKillUploadList);
}

bool Call::refusedBy(const std::string& line) {
  return refusedByProfile(profile_, line);
}

void Call::startUploads() {
  TransferState& t = transfer_;
  // This prompt follows the file sent last: it is delivered.
  if (!t.uploadInFlight.empty()) {
    dropServedRequest(schedule_, files_, journal_, "UF", t.uploadInFlight, call_.line);
    ++t.tally.filesUp;
  }
  t.uploadInFlight.clear();
  TextReader* list = openList(pending_.uploadList, "UF", place::kReadUploadRequest);
  if (list == nullptr) {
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
    enter(Step::Uploading);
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
    enter(Step::Command);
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
  enter(Step::Command);
}

}  // namespace kvt
