/*
 * Builds the status line of a running call from its summary and its progress. progressLine puts
 * the parts in a fixed order: the phase, the message or file detail that phase calls for, then the
 * byte totals.
 */
#include "core/call_progress.h"

namespace kvt {

std::string phaseText(CallPhase phase) {
  switch (phase) {
    case CallPhase::Connecting: return "collegamento";
    case CallPhase::SendingMessages: return "invio messaggi";
    case CallPhase::SendingFiles: return "invio file";
    case CallPhase::Downloading: return "scaricamento";
    case CallPhase::Listing: return "lista";
    case CallPhase::Reading: return "lettura";
    case CallPhase::Bye: return "saluto";
  }
  return "?";
}

std::string progressLine(const CallSummary& summary, const CallProgress& progress) {
  // For an empty or all-blank call find_last_not_of gives npos, and npos + 1 wraps to 0, so the
  // result is empty.
  std::string bbs = summary.bbs.substr(0, summary.bbs.find_last_not_of(' ') + 1);
  std::string line = bbs + ": " + phaseText(progress.phase);
  if (progress.phase == CallPhase::Reading && progress.toRead > 0) {
    line += ", messaggio " + std::to_string(progress.reading) + " di " + std::to_string(progress.toRead);
  }
  if ((progress.phase == CallPhase::Downloading || progress.phase == CallPhase::SendingFiles) && !progress.file.empty()) {
    line += " " + progress.file + " " + std::to_string(progress.fileBytes);
    if (progress.fileSize >= 0) line += " di " + std::to_string(progress.fileSize);
    line += " byte";
  }
  line += "  (ricevuti " + std::to_string(summary.bytesIn) + ", inviati " + std::to_string(summary.bytesOut) + ")";
  // Cutting comes last and from the right, so a long file name costs the byte totals first.
  return line.substr(0, 79);
}

}  // namespace kvt
