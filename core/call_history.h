// KVT.HIS, the call history: one line per call, appended when the call
// ends, so the status page's plots and its list of calls survive restarts.
// It is rotated with the logs (KVT.HI1 holds the older part) and both are
// read at start-up, the older first.
//
// Line format (blanks between fields, CR LF at the end):
//   yyyy-mm-dd hh:mm:ss BBS seconds outcome sent read down up bytesIn bytesOut
//   2027-01-04 02:45:49 IW2BSR 125 done 1 3 0 1 20480 512
// date and time: the call's trigger on the station's wall clock; BBS: the
// call of the BBS (1-9 characters, letters, digits, "-" and "/"); seconds:
// the call's length; outcome: "done" (the bye was said) or "failed" (the
// call's CallEnd, told apart by callDone); then
// the messages sent and read, the files downloaded and uploaded, and the
// bytes received from and sent to the TNC during the call, all decimal.
// A line that does not read so (cut by a power loss, edited by hand) is
// skipped: the history is a picture, never a reason to stop.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call_summary.h"
#include "core/journal.h"
#include "platform/files.h"

namespace kvt {

inline constexpr const char* kHistoryName = "KVT.HIS";
inline constexpr const char* kHistoryAside = "KVT.HI1";
// The calls kept in memory for the page (the plots reach back 30 days).
inline constexpr size_t kHistoryKept = 2000;

// The line of a summary, without its line end.
std::string historyLine(const CallSummary& call);
// The summary a line holds, or nothing when it does not read as one.
std::optional<CallSummary> parseHistoryLine(std::string_view line);

// Appends the call's line to KVT.HIS; a failure goes to the error handler
// and the call is only missing from the history.
void appendHistory(Files& files, Journal& journal, const CallSummary& call);
// The calls of KVT.HI1 then KVT.HIS, oldest first, the last kHistoryKept
// of them; damaged lines are skipped and counted in skipped.
std::vector<CallSummary> loadHistory(Files& files, int* skipped = nullptr);

}  // namespace kvt
