/*
 * Puts a call's record into the words of the log and error lines, and tells failed ends from the
 * others. Both line builders take the outcome from callEndText and the call sign through trimmed,
 * so a change in either shows in both lines.
 */
#include "core/call_summary.h"

#include <algorithm>
#include <cmath>

namespace kvt {
namespace {

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string callEndText(CallEnd end) {
  switch (end) {
    case CallEnd::Completed: return "regolare";
    case CallEnd::TimedOut: return "tempo scaduto";
    case CallEnd::Busy: return "Busy";
    case CallEnd::Failure: return "Failure";
    case CallEnd::RetryExceeded: return "retry count exceeded";
    case CallEnd::LinkLost: return "collegamento perso";
    case CallEnd::Disconnected: return "scollegato prima del saluto";
    case CallEnd::Stopped: return "interrotta dall'operatore";
    case CallEnd::DiskError: return "errore su disco";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

bool callFailed(CallEnd end) { return end != CallEnd::Completed && end != CallEnd::Stopped; }

std::string summaryLine(const CallSummary& s) {
  // A negative length counts as 0; otherwise it is rounded, so 95.6 gives 96.
  const long long seconds = std::llround(std::max(0.0, s.seconds));
  return "Fine chiamata " + trimmed(s.bbs) + ": " + std::to_string(seconds) + " s, messaggi inviati " +
         std::to_string(s.messagesSent) + " letti " + std::to_string(s.messagesRead) + ", file scaricati " +
         std::to_string(s.filesDown) + " inviati " + std::to_string(s.filesUp) + ", byte ricevuti " +
         std::to_string(s.bytesIn) + " inviati " + std::to_string(s.bytesOut) + ", esito " + callEndText(s.end);
}

// Does not look at callFailed itself: a completed call would read "fallita: regolare", so the
// caller has to check first.
std::string failedCallText(const CallSummary& s) {
  return "Chiamata " + trimmed(s.bbs) + " fallita: " + callEndText(s.end);
}

}  // namespace kvt
