// Files open across the lines of a transfer phase.
#pragma once

#include <memory>
#include <string>

#include "core/call_summary.h"
#include "platform/files.h"

namespace kvt {

struct TransferState {
  std::string subjectToSend;                 // title of the message being sent
  std::unique_ptr<TextReader> messageText;   // text of the message being sent
  std::unique_ptr<FileWriter> downloadFile;  // local file receiving a download
  std::string downloadTempName;              // its name while it is received
  std::string downloadFinalName;             // its name once complete
  int downloadError = 0;  // first failed write of the file being received
  bool downloadAnswered = false;  // a line of the answer has come
  bool downloadEnded = false;     // its Ctrl-Z line came: the BBS's words follow
  bool downloadRefused = false;   // the Ctrl-Z came first: no file
  bool refusalLogged = false;     // the words of that refusal are in KVT.ERR
  // The file being received could not be stored whole: its request stays
  // in the list; downloadsKept: some request of this phase stayed so.
  bool downloadKept = false;
  bool downloadsKept = false;
  std::unique_ptr<TextReader> uploadFile;    // local file being sent

  // The item whose BBS prompt has not come yet: it leaves its queue file only
  // when that prompt arrives, so a call that breaks first sends it again.
  int messageInFlight = 0;      // its number; 0 = none
  int messageInFlightSlot = 0;  // its slot in pendingNumbers
  std::string uploadInFlight;   // the request, as read from "UF"
  std::string downloadInFlight; // the request, as read from "DF"
  // What this call did so far (the call history's counts).
};

}  // namespace kvt
