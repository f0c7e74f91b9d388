#include "core/storage_check.h"

#include <memory>

#include "core/notices.h"
#include "core/station.h"
#include "platform/errors.h"

namespace kvt {

bool checkStorage(Station& station) {
  Files& files = station.io.files;
  std::unique_ptr<FileWriter> probe;
  int err = files.openWrite(kStorageProbeName, Files::Mode::Create, probe);
  if (err == 0) err = probe->writeLine("kvt");
  if (err == 0) err = probe->sync();
  if (probe) {
    const int closeErr = probe->close();
    if (err == 0) err = closeErr;
    probe.reset();
    files.remove(kStorageProbeName);
  }
  std::string& notice = station.loop.storeNotice;
  const std::string before = notice;
  if (err == 0) {
    notice.clear();
  } else {
    notice = err == kErrDiskFull ? "Disco pieno: nessuna chiamata finche' non c'e' spazio"
                                 : "Non posso scrivere nella directory di lavoro: nessuna chiamata";
  }
  // A notice that goes is cleared by redrawing the main screen.
  if (notice != before && notice.empty() && !station.call.callActive) station.call.screenValid = false;
  if (notice != before && !notice.empty()) showNotices(station);
  return err == 0;
}

}  // namespace kvt
