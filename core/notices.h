// Rows 24 and 25 of the main screen: what the operator must know about the
// station's files, its disk and its port. Each part sets its own notice;
// the main screen draws the one that matters most.
#pragma once

#include <string>
#include <string_view>

#include "platform/screen.h"

namespace kvt {

// Empty = nothing to say.
struct Notices {
  // The working directory does not take writes: no call starts while set.
  std::string store;
  // The message base is full (housekeeping).
  std::string full;
  // A message text or a downloaded file could not be stored whole, until
  // one is stored whole again.
  std::string disk;
  // KVT.ERR cannot be written: this is the only report of errors.
  std::string errorLog;
  // Calls in a row with no answer from the TNC or the link.
  std::string radio;
  // Problems found in KVT.CNF / KVT.DAT at start-up.
  std::string config;
  // Row 25: the state of the port while it cannot be used.
  std::string port;
};

// Draws both rows; the cursor and attribute are left as they were.
void showNotices(Screen& screen, const Notices& notices);

// A notice row holds 79 columns. A longer text that holds a long path (24
// characters or more) has the path shortened from its left ("..." and its
// end), so the file's name stays in sight; otherwise the text is returned as
// it is (the row cuts it).
std::string fitPathNotice(const std::string& text, std::string_view path);

// A message text, or a downloaded file, could not be stored whole because of
// error err: the disk notice goes up.
void noteMessageNotStored(Notices& notices, int err);
void noteFileNotStored(Notices& notices, int err);
// The operator's requests could not replace their list (it stays as it was).
void noteRequestsNotStored(Notices& notices, int err);
// A text or a file was stored whole: the disk has room again.
void noteStoredWhole(Notices& notices);

}  // namespace kvt
