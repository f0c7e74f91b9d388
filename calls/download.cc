#include "calls/download.h"

#include <algorithm>

#include "core/error_places.h"
#include "core/journal.h"
#include "core/notices.h"
#include "calls/call.h"
#include "core/wire.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "store/pending_lists.h"

namespace kvt {
namespace {

constexpr size_t kLocalNameWidth = 12;

// A line holding only Ctrl-Z ends a file (a line feed before it is what a
// CR LF line end leaves behind).
bool isEndMarker(std::string_view line) {
  if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
  return line.size() == 1 && line[0] == kCtrlZ;
}

}  // namespace

bool Call::isPrompt(const std::string& line) {
  return holdsPrompt(line, promptText_);
}

// A transfer phase's request list; one that is not open (it could not be
// read) is logged and the phase ends, its file kept for the next selection.
TextReader* Call::openList(const std::unique_ptr<TextReader>& list, std::string_view kind, int place) {
  if (!list) journal_.error(kErrBadFileNumber, place, call_.line, listFileName(kind, schedule_.current().bbsCall));
  return list.get();
}

// A writer left open by a call that ended in the middle of a file: the
// partial text stays under the temporary name only.
void Call::dropDownloadFile() {
  TransferState& t = transfer_;
  if (t.downloadFile) {
    t.downloadFile->close();
    files_.remove(t.downloadTempName);
  }
  t.downloadFile.reset();
  t.downloadError = 0;
}

// The BBS prompt (or the end marker) closed the file: it becomes the local
// file only when every line reached the disk, so the final name never holds a
// cut answer and an earlier good copy is not replaced by one. A file not
// stored whole for want of room keeps its request for the next call, and so
// does one whose temporary file could not be made: that name is the
// station's own, so its failure (a device error, a directory that takes no
// file) says nothing against the request. Only a local name the files
// refuse at the rename (no such directory, a name the system refuses)
// fails its request, which is then served like the others.
void Call::completeDownloadFile() {
  TransferState& t = transfer_;
  int err = t.downloadError;  // the first failed write (or create), logged
  t.downloadError = 0;
  bool nameFailed = false;
  if (!t.downloadFile && err == 0) return;
  if (t.downloadFile) {
    int syncErr = t.downloadFile->sync();
    const int closeErr = t.downloadFile->close();
    t.downloadFile.reset();
    if (syncErr == 0) syncErr = closeErr;
    if (err == 0 && syncErr != 0) {
      err = syncErr;
      journal_.error(err, place::kFinishDownloadFile, call_.line, t.downloadFinalName);
    }
  }
  Files& files = files_;
  if (err == 0) {
    err = files.rename(t.downloadTempName, t.downloadFinalName);
    if (err != 0) {
      nameFailed = true;
      journal_.error(err, err == kErrDiskFull ? place::kFinishDownloadFile : place::kCreateDownloadFile, call_.line, t.downloadFinalName);
    }
  }
  if (err != 0) {
    files.remove(t.downloadTempName);
    if (nameFailed && err != kErrDiskFull) return;  // the answer is discarded
    t.downloadKept = true;
    noteFileNotStored(notices_, err);
    return;
  }
  ++summary_.filesDown;
  noteStoredWhole(notices_);
}

void Call::sendDownloadCommand(const std::string& request) {
  base_.countTransfer();
  const std::string command = "D " + request.substr(0, kBbsNameWidth);
  screen_.printLine(command);
  journal_.log(command);
  wire_.sendLine(command);

  dropDownloadFile();
  TransferState& t = transfer_;
  t.downloadInFlight = request;
  t.downloadAnswered = false;
  t.downloadEnded = false;
  t.downloadRefused = false;
  t.refusalLogged = false;
  t.downloadKept = false;
  t.downloadTempName = kDownloadTempName;
  t.downloadFinalName = requestLocalName(request);
  setPhase(CallPhase::Downloading);
  progress_.file = t.downloadFinalName;
  progress_.fileBytes = 0;
  const int err = files_.openWrite(t.downloadTempName, Files::Mode::Create, t.downloadFile);
  // Without a file the answer is received all the same and discarded.
  if (err != 0) {
    journal_.error(err, place::kCreateDownloadFile, call_.line, t.downloadFinalName);
    t.downloadFile.reset();
    t.downloadError = err;
  }
  enter(Step::Downloading);
}

// deleteList is false when the list could not be read at all: its requests
// were never served, so the file stays for the next selection.
void Call::endDownloads(bool deleteList) {
  dropDownloadFile();
  pending_.downloadList.reset();
  base_.resetTransferCount(schedule_.currentEntry, call_.line);
  enter(Step::Command);
  pending_.downloadsDone = true;
  // Requests whose file could not be stored whole are still in the list.
  const bool kept = transfer_.downloadsKept;
  transfer_.downloadsKept = false;
  if (!deleteList || kept) return;
  const std::string name = listFileName("DF", schedule_.current().bbsCall);
  const int err = files_.remove(name);
  if (err != 0) journal_.error(err, place::kKillDownloadList, call_.line, name);
  journal_.log("KILL " + name);
}

std::string requestLocalName(std::string_view request) {
  const size_t blank = request.find(' ');
  if (blank == std::string_view::npos) return std::string(request.substr(0, kLocalNameWidth));
  // Blanks typed twice between the two names are no part of the local name.
  std::string_view rest = request.substr(blank + 1);
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  return std::string(rest.substr(0, kLocalNameWidth));
}

bool nextRequest(TextReader& list, std::string& request) {
  while (!list.atEnd()) {
    request = list.nextField();
    if (!request.empty()) return true;
  }
  request.clear();
  return false;
}

bool listHasRequests(const TextReader& list) {
  TextReader fresh(list.content());
  std::string request;
  return nextRequest(fresh, request);
}

void Call::startDownloads() {
  transfer_.downloadsKept = false;
  TextReader* list = openList(pending_.downloadList, "DF", place::kReadDownloadRequest);
  if (list == nullptr) {
    endDownloads(false);
    return;
  }
  std::string request;
  if (!nextRequest(*list, request)) {
    if (!listHasRequests(*list)) journal_.error(kErrInputPastEnd, place::kReadDownloadRequest, call_.line, listFileName("DF", schedule_.current().bbsCall));
    endDownloads(true);
    return;
  }
  sendDownloadCommand(request);
}

void Call::downloadLine(const std::string& line) {
  TransferState& t = transfer_;
  if (isPrompt(line)) {
    if (t.downloadRefused && !t.refusalLogged) journal_.error(kErrFileNotFound, place::kDownloadRefused, call_.line, t.downloadInFlight);
    completeDownloadFile();
    // Served, or refused for good: either way the request leaves its list;
    // one whose file could not be stored whole stays for the next call.
    if (t.downloadKept) {
      t.downloadsKept = true;
    } else {
      dropServedRequest(schedule_, files_, journal_, "DF", t.downloadInFlight,
                        call_.line);
    }
    t.downloadInFlight.clear();
    TextReader* list = openList(pending_.downloadList, "DF", place::kDownloadEndOfFile);
    if (list == nullptr) {
      endDownloads(false);
      return;
    }
    std::string request;
    if (!nextRequest(*list, request)) {
      endDownloads(true);
      return;
    }
    base_.storeTransferState(schedule_.currentEntry, call_.line);
    sendDownloadCommand(request);
    return;
  }
  const bool first = !t.downloadAnswered;
  t.downloadAnswered = true;
  if (t.downloadEnded) {
    // After the end marker: the BBS's own words, not the file's.
    journal_.log(line);
    if (t.downloadRefused && !t.refusalLogged && !line.empty()) {
      // The working line holds them, so they reach KVT.ERR.
      journal_.error(kErrFileNotFound, place::kDownloadRefused, call_.line, t.downloadInFlight);
      t.refusalLogged = true;
    }
    return;
  }
  if (isEndMarker(line)) {
    t.downloadEnded = true;
    if (first) {
      // Nothing came before the marker: the BBS has no such file. No local
      // file is made, and an earlier copy stays as it is.
      t.downloadRefused = true;
      dropDownloadFile();
    } else {
      completeDownloadFile();
    }
    return;
  }
  // After the first failed write the file cannot be whole: the rest of the
  // answer is dropped, with one KVT.ERR line for the file.
  progress_.fileBytes += static_cast<int64_t>(line.size()) + 2;
  if (!t.downloadFile || t.downloadError != 0) return;
  const int err = t.downloadFile->writeLine(line);
  if (err != 0) {
    journal_.error(err, place::kWriteDownloadLine, call_.line, t.downloadFinalName);
    if (t.downloadError == 0) t.downloadError = err;
  }
}

}  // namespace kvt
