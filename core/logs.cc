#include "core/logs.h"

#include <memory>

#include "core/error_places.h"
#include "core/station.h"
#include "core/text.h"
#include "platform/files.h"

namespace kvt {

void appendLog(Station& station, std::string_view text) {
  std::string line = station.loop.dateStamp + " " + timeOfDayText(station.io.clock.now()) + " ";
  line += text;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::unique_ptr<FileWriter> out;
  int err = station.io.files.openWrite("KVT.LOG", Files::Mode::Append, out);
  if (err == 0) err = out->writeLine(line);
  if (out) {
    const int closeErr = out->close();
    if (err == 0) err = closeErr;
  }
  if (err != 0) logError(station, err, place::kAppendLog);
}

std::string errorLine(const Station& station, int err, int place) {
  std::string line = station.loop.dateStamp + " " + timeOfDayText(station.io.clock.now());
  line += " ERRORE ";
  line += numberField(err);
  line += " IN RIGA ";
  line += numberField(place);
  line += " ";
  line += station.lineBuffer;
  line += numberField(static_cast<long long>(station.lineBuffer.size()));
  return line;
}

void logError(Station& station, int err, int place) {
  // A failure to write KVT.ERR itself has nowhere left to go: it is dropped,
  // so the handler can never loop on its own failure.
  std::unique_ptr<FileWriter> out;
  if (station.io.files.openWrite("KVT.ERR", Files::Mode::Append, out) == 0) {
    out->writeLine(errorLine(station, err, place));
    out->close();
  }
}

}  // namespace kvt
