// What one call did, as the call history keeps it and the status page shows
// it. The counts are taken where each item counts as done: a message sent
// or an upload once the BBS's prompt after it came, a message read once its
// text was stored whole, a download once its file was complete.
#pragma once

#include <cstdint>
#include <string>

namespace kvt {

// Counted while a call runs; back to zero when the next one starts.
struct CallTally {
  int messagesSent = 0;
  int messagesRead = 0;
  int filesDown = 0;
  int filesUp = 0;
  // The call reached its bye: everything it had to do was done.
  bool byeSaid = false;
};

enum class CallOutcome { Done, Failed };

struct CallSummary {
  int64_t start = 0;     // wall seconds (wallSeconds) of the call's trigger
  std::string bbs;       // the BBS's call, no blanks
  int64_t seconds = 0;   // how long it lasted
  CallOutcome outcome = CallOutcome::Failed;
  CallTally tally;
  uint64_t bytesIn = 0;   // received from the TNC during the call
  uint64_t bytesOut = 0;  // sent to the TNC during the call
  bool operator==(const CallSummary& o) const {
    return start == o.start && bbs == o.bbs && seconds == o.seconds && outcome == o.outcome &&
           tally.messagesSent == o.tally.messagesSent && tally.messagesRead == o.tally.messagesRead &&
           tally.filesDown == o.tally.filesDown && tally.filesUp == o.tally.filesUp && bytesIn == o.bytesIn &&
           bytesOut == o.bytesOut;
  }
};

inline const char* outcomeName(CallOutcome o) { return o == CallOutcome::Done ? "done" : "failed"; }

}  // namespace kvt
