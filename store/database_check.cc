#include "store/database_check.h"

#include <algorithm>

#include "core/error_places.h"
#include "core/journal.h"
#include "core/text.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "store/registration.h"

namespace kvt {

void checkDatabase(Screen& screen, Files& files, Journal& journal, RecordFile& index) {
  screen.clear();
  screen.writeAt(1, 12, "*****   CONTROLLO E ALLINEAMENTO DATA BASE MESSAGGI *****", Attr::Normal);

  ControlRecord control;
  int last = 0;
  bool damaged = false;
  int err = readControl(index, control);
  if (err != 0) {
    journal.error(err, place::kCheckIndex, {}, kIndexName);
  } else {
    // The records the file holds are the truth: a crash between a header
    // write and the ControlRecord write leaves that header past lastNumber,
    // and a damaged lastNumber must not send the check past the end.
    last = std::min(highestNumber(files, control, damaged), kMaxMessageNumber);
    if (damaged) journal.error(kErrBadRecordNumber, place::kCheckDamagedControl, {});
  }

  MessageHeader h;  // each read overwrites every field
  std::string progress;
  for (int r = 2; r <= last; ++r) {
    err = readHeader(index, r, h);
    if (err != 0) {
      journal.error(err, place::kCheckIndex, {}, kIndexName);
      continue;
    }
    // One buffer for the progress line of every record.
    progress.assign("Messaggio #");
    progress += numberField(r);
    progress += " OK!";
    screen.writeAt(12, 1, progress, Attr::Normal);
    if (isDeleted(h)) continue;
    std::unique_ptr<TextReader> text;
    // Names match without regard to case; asking with the case the program
    // writes finds the file without a scan of the directory.
    err = files.openText(messageFileName(r), text);
    if (err == 0) continue;
    journal.error(err, place::kCheckOpenMessage, {}, messageFileName(r));
    if (err != kErrFileNotFound) continue;  // there, but unreadable: left live
    screen.writeAt(12, 28, "cancello testata messaggio #" + numberField(r), Attr::Normal);
    h.status = "D";
    // Not synced one by one: until the batch is marked closed below, a
    // crash only means the check runs again and finds the same texts
    // missing. One sync before the close makes every mark durable.
    err = index.write(r, encodeRecord(h));
    if (err != 0) journal.error(err, place::kCheckIndex, {}, kIndexName);
  }

  err = index.sync();
  if (err != 0) journal.error(err, place::kCheckIndex, {}, kIndexName);
  err = readControl(index, control);
  if (err == 0) {
    control.dirtyFlag = "0";
    // A damaged lastNumber is mended to what the file holds.
    if (damaged) control.number = static_cast<float>(last < 2 ? 0 : last);
    err = writeControl(index, control);
  }
  if (err != 0) journal.error(err, place::kCheckIndex, {}, kIndexName);
}

}  // namespace kvt
