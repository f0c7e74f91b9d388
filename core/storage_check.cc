/*
 * Stores a small probe file and turns the first error met into the store notice.
 */
#include "core/storage_check.h"

#include <memory>

#include "core/notices.h"
#include "platform/errors.h"

namespace kvt {

bool checkStorage(Files& files, Notices& notices, Screen& screen) {
  std::unique_ptr<FileWriter> probe;
  int err = files.openWrite(kStorageProbeName, Files::Mode::Create, probe);
  if (err == 0) err = probe->writeLine("kvt");
  if (err == 0) err = probe->sync();
  // Once opened, the probe is closed and removed even when the write or sync failed; a close error
  // counts only if nothing failed before.
  if (probe) {
    const int closeErr = probe->close();
    if (err == 0) err = closeErr;
    probe.reset();
    files.remove(kStorageProbeName);
  }
  std::string& notice = notices.store;
  const std::string before = notice;
  if (err == 0) {
    notice.clear();
  } else {
    notice = err == kErrDiskFull ? "Disco pieno: nessuna chiamata finche' non c'e' spazio"
                                 : "Non posso scrivere nella directory di lavoro: nessuna chiamata";
  }
  // A repeated check that fails the same way draws nothing again.
  if (notice != before && !notice.empty()) showNotices(screen, notices);
  return err == 0;
}

}  // namespace kvt
