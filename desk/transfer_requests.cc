#include "desk/transfer_requests.h"

#include "core/config.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/station.h"
#include "platform/field_input.h"
#include "store/pending_lists.h"

namespace kvt {
namespace {

constexpr int kRequestRow = 3;
constexpr int kRequestBlankWidth = 60;

std::string prompt(Station& station, std::string_view text) {
  return promptField(station.io.screen, station.io.keyboard, station.io.waiter, text);
}

// 'D', 'U', or 0 when the operator answered with Enter alone.
char askKind(Station& station) {
  for (;;) {
    const std::string answer = prompt(station, "Download/Upload(D/U) ");
    if (answer.empty()) return 0;
    const char kind = upperCase(answer.substr(0, 1))[0];
    if (kind == 'D' || kind == 'U') return kind;
  }
}

// The new list replaces the one the phases had open for this entry: they
// start again from its first request, or have nothing to do when it is gone.
// So no request typed here waits for the next selection, and none of the
// replaced list is served after it.
void reopenForPhases(Station& station, char kind, const std::string& name, bool listKept) {
  std::unique_ptr<TextReader>& list = kind == 'D' ? station.pending.downloadList : station.pending.uploadList;
  bool& done = kind == 'D' ? station.pending.downloadsDone : station.pending.uploadsDone;
  list.reset();
  done = true;
  if (!listKept) return;
  const int err = station.io.files.openText(name, list);
  if (err != 0) {
    // The file stays on disk and is opened again at the next selection.
    station.journal.error(err, place::kRequestReopen, station.lineBuffer, name);
    return;
  }
  done = false;
}

void writeRequests(Station& station, char kind) {
  Files& files = station.io.files;
  Screen& screen = station.io.screen;
  const std::string name = listFileName(std::string(1, kind) + "F", station.schedule.current().bbsCall);
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(name, Files::Mode::Create, out);
  if (err != 0) station.journal.error(err, place::kRequestCreate, station.lineBuffer, name);

  int written = 0;
  for (;;) {
    screen.locate(kRequestRow, 1);
    screen.print(std::string(kRequestBlankWidth, ' '));
    screen.locate(kRequestRow, 1);
    const std::string request = prompt(station, "PATH COMPLETO, RETURN PER FINE ");
    if (request.empty()) break;
    if (!out) continue;  // the file could not be created (logged above)
    // A request typed in quotes because of a comma keeps them, so the phase
    // reads it back as the one request it was.
    const bool quote = request.find(',') != std::string::npos;
    err = out->writeLine(quote ? "\"" + request + "\"" : request);
    if (err != 0) {
      station.journal.error(err, place::kRequestWrite, station.lineBuffer, name);
    } else {
      ++written;
    }
  }
  // A create that failed left whatever was there before untouched: the
  // phases keep what they had.
  if (!out) return;
  err = out->sync();
  const int closeErr = out->close();
  if (err == 0) err = closeErr;
  if (err != 0) station.journal.error(err, place::kRequestWrite, station.lineBuffer, name);
  out.reset();

  if (written == 0) {
    err = files.remove(name);
    if (err != 0) station.journal.error(err, place::kRequestDelete, station.lineBuffer, name);
  }
  reopenForPhases(station, kind, name, written > 0);
}

}  // namespace

void requestTransfers(Station& station) {
  station.io.screen.clear();
  const Schedule& schedule = station.schedule;
  const bool haveEntry = schedule.currentEntry >= 1 && schedule.currentEntry <= static_cast<int>(schedule.entries.size());
  const char kind = haveEntry ? askKind(station) : 0;
  if (kind != 0) writeRequests(station, kind);
}

}  // namespace kvt
