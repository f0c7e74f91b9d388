// The station's journal: KVT.LOG, the event log, and KVT.ERR with the one
// error handler. Every part that logs is handed the journal, never the files
// it writes.
//
// KVT.LOG: "date hh:mm:ss text" CR LF; one final carriage return of the text
// is dropped, any other control byte is written in caret notation ("^[" for
// ESC). The file is opened and closed for every line.
//
// KVT.ERR: date, " hh:mm:ss", " ERRORE ", the error number as a number
// field, " IN RIGA ", the place as a number field, a blank, the line the
// failing step was handling (control bytes in caret notation), its length
// in bytes received as a number field, then (when given) the file, device or
// host the failure is about.
#pragma once

#include <string>
#include <string_view>

#include "core/notices.h"
#include "core/stamps.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/screen.h"

namespace kvt {

class Journal {
 public:
  // The date comes from the station's stamps (taken at start-up and at each
  // call), the time of day from the clock. A KVT.ERR that cannot be written
  // puts up the notices' error-log notice at once.
  Journal(Files& files, const Clock& clock, const Stamps& stamps, Notices& notices, Screen& screen)
      : files_(files), clock_(clock), stamps_(stamps), notices_(notices), screen_(screen) {}
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // One KVT.LOG line.
  void log(std::string_view text);
  // One KVT.ERR line for error number err at place; line is what the step
  // was handling (empty when none). The caller then goes on as its place's
  // recovery says.
  void error(int err, int place, std::string_view line, std::string_view about = {});
  // The same KVT.ERR line as text, without the line end.
  std::string errorLine(int err, int place, std::string_view line, std::string_view about = {}) const;

  // KVT.ERR could not be written at least once: the exit status says so.
  bool broken() const { return broken_; }

 private:
  Files& files_;
  const Clock& clock_;
  const Stamps& stamps_;
  Notices& notices_;
  Screen& screen_;
  bool broken_ = false;
};

}  // namespace kvt
