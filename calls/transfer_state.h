// Files open across the lines of a transfer phase.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace kvt {

struct TransferState {
  std::string subjectToSend;                 // title of the message being sent
  std::unique_ptr<TextReader> messageText;   // text of the message being sent
  std::unique_ptr<FileWriter> downloadFile;  // local file receiving a download
  std::string downloadTempName;              // its name while it is received
  std::string downloadFinalName;             // its name once complete
  int downloadError = 0;  // first failed write of the file being received
  std::string downloadRequest;               // the request it answers
  // Requests of this phase whose file could not be stored whole: they stay
  // in the list for the next call.
  std::vector<std::string> keptDownloads;
  std::unique_ptr<TextReader> uploadFile;    // local file being sent
};

}  // namespace kvt
