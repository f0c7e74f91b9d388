// The record of one call as it went: the BBS, how long, what moved each
// way and how it ended. The call fills it as it goes; at its end it gives
// one KVT.LOG line (every call) and, for a call that failed, one KVT.ERR
// line. A plain record, so that whoever keeps a history of calls (KVT.HIS,
// the status page) can take a copy.
#pragma once

#include <cstdint>
#include <string>

namespace kvt {

enum class CallEnd {
  Completed,      // the bye and the BBS's "*** DISCONNECTED"
  TimedOut,       // nothing received for the time-out
  Busy,           // the TNC's "Busy"
  Failure,        // the TNC's "Failure"
  RetryExceeded,  // "retry count exceeded"
  LinkLost,       // the link went down under the call
  Disconnected,   // "*** DISCONNECTED" before the bye
  Stopped,        // the operator ended the program during the call
  DiskError,      // the disk refused what the next command would tell the
                  // BBS is done: hung up without the bye
};

struct CallSummary {
  std::string bbs;         // the call sign called, as in KVT.DAT
  double startedAt = 0;    // monotonic seconds at the call's start
  int64_t start = 0;       // wall seconds (wallSeconds) at the call's start
  double seconds = 0;      // how long it lasted, set at its end
  int messagesSent = 0;
  int messagesRead = 0;    // stored whole
  int filesDown = 0;
  int filesUp = 0;
  int64_t bytesIn = 0;     // received from the TNC during the call
  int64_t bytesOut = 0;    // sent to it
  CallEnd end = CallEnd::Completed;
  bool operator==(const CallSummary&) const = default;
};

// How the call ended, in the log's words ("regolare", "tempo scaduto", the
// TNC's own "Busy", ...).
std::string callEndText(CallEnd end);
// A call that did not end with its bye and was not stopped by the operator:
// one KVT.ERR line tells it.
bool callFailed(CallEnd end);
// A call that ended with its bye: what the history and the status page count
// as done (a call the operator stopped did not do its work, though it is no
// failure to report).
inline bool callDone(CallEnd end) { return end == CallEnd::Completed; }
// The KVT.LOG line at the call's end:
// "Fine chiamata IW2BBS: 96 s, messaggi inviati 1 letti 3, file scaricati 1
// inviati 1, byte ricevuti 5120 inviati 2048, esito regolare".
std::string summaryLine(const CallSummary& s);
// The text of the KVT.ERR line of a failed call: "Chiamata IW2BBS fallita: Busy".
std::string failedCallText(const CallSummary& s);
// The call's length in whole seconds, as the history and the page show it.
inline int64_t wholeSeconds(const CallSummary& s) { return s.seconds < 0 ? 0 : static_cast<int64_t>(s.seconds + 0.5); }
// The byte counts, never below zero.
inline uint64_t countOf(int64_t n) { return n < 0 ? 0 : static_cast<uint64_t>(n); }
// The history's word for how it ended: "done" or "failed".
inline const char* outcomeName(CallEnd end) { return callDone(end) ? "done" : "failed"; }

}  // namespace kvt
