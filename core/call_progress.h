// The progress line of a call, held on row 25 while the dialogue scrolls
// above it: the BBS, the phase, "messaggio k di n" while reading, the bytes
// of a file so far (and its size where known), the bytes each way.
#pragma once

#include <cstdint>
#include <string>

#include "core/call_summary.h"

namespace kvt {

enum class CallPhase { Connecting, SendingMessages, SendingFiles, Downloading, Listing, Reading, Bye };

struct CallProgress {
  CallPhase phase = CallPhase::Connecting;
  int reading = 0;        // the message being read, from 1
  int toRead = 0;         // how many the list gave
  std::string file;       // the file going down or up
  int64_t fileBytes = 0;  // of it so far
  int64_t fileSize = -1;  // its size, -1 = not known
};

// The phase in the screen's words.
std::string phaseText(CallPhase phase);
// The line, at most 79 columns.
std::string progressLine(const CallSummary& summary, const CallProgress& progress);

}  // namespace kvt
