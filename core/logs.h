// KVT.LOG, the event log, and KVT.ERR with the one error handler.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

struct Station;

// "dateStamp hh:mm:ss text" + CR LF appended to KVT.LOG; one final carriage
// return of the line is dropped, any other control byte is written in caret
// notation ("^[" for ESC). Opened and closed for every line.
void appendLog(Station& station, std::string_view text);

// The KVT.ERR line for error number err at place: dateStamp, " hh:mm:ss",
// " ERRORE ", err as a number field, " IN RIGA ", place as a number field, a
// blank, lineBuffer (control bytes in caret notation), its length (in bytes
// received) as a number field. The caller then goes on as its place's
// recovery says. When KVT.ERR cannot be written, row 24 says so and
// station.loop.errorLogBroken stays set for the exit status.
void logError(Station& station, int err, int place);
// The same line as text, without the line end.
std::string errorLine(const Station& station, int err, int place);

}  // namespace kvt
