#include "desk/transfer_requests.h"

#include "core/config.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "platform/field_input.h"
#include "store/pending_lists.h"

namespace kvt {
namespace {

constexpr int kRequestRow = 3;
constexpr int kRequestBlankWidth = 60;

// The dialogue's parts.
struct Desk {
  Screen& screen;
  Keyboard& keyboard;
  Waiter& waiter;
  Files& files;
  Journal& journal;
  PendingList& pending;
};

std::string prompt(Desk& desk, std::string_view text) {
  return promptField(desk.screen, desk.keyboard, desk.waiter, text);
}

// 'D', 'U', or 0 when the operator answered with Enter alone.
char askKind(Desk& desk) {
  for (;;) {
    const std::string answer = prompt(desk, "Download/Upload(D/U) ");
    if (answer.empty()) return 0;
    const char kind = upperCase(answer.substr(0, 1))[0];
    if (kind == 'D' || kind == 'U') return kind;
  }
}

// The new list replaces the one the phases had open for this entry: they
// start again from its first request, or have nothing to do when it is gone.
// So no request typed here waits for the next selection, and none of the
// replaced list is served after it.
void reopenForPhases(Desk& desk, char kind, const std::string& name, bool listKept) {
  std::unique_ptr<TextReader>& list = kind == 'D' ? desk.pending.downloadList : desk.pending.uploadList;
  list.reset();
  if (!listKept) return;
  const int err = openAppendedText(desk.files, name, list);
  if (err != 0) {
    // The file stays on disk and is opened again at the next selection.
    desk.journal.error(err, place::kRequestReopen, {}, name);
  }
}

// True when the list was replaced (written, or removed as empty).
bool writeRequests(Desk& desk, const std::string& bbsCall, char kind) {
  Files& files = desk.files;
  Screen& screen = desk.screen;
  const std::string name = listFileName(std::string(1, kind) + "F", bbsCall);
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(name, Files::Mode::Create, out);
  if (err != 0) desk.journal.error(err, place::kRequestCreate, {}, name);

  int written = 0;
  for (;;) {
    screen.locate(kRequestRow, 1);
    screen.print(std::string(kRequestBlankWidth, ' '));
    screen.locate(kRequestRow, 1);
    const std::string request = prompt(desk, "PATH COMPLETO, RETURN PER FINE ");
    if (request.empty()) break;
    if (!out) continue;  // the file could not be created (logged above)
    // A request typed in quotes because of a comma keeps them, so the phase
    // reads it back as the one request it was.
    const bool quote = request.find(',') != std::string::npos;
    err = out->writeLine(quote ? "\"" + request + "\"" : request);
    if (err != 0) {
      desk.journal.error(err, place::kRequestWrite, {}, name);
    } else {
      ++written;
    }
  }
  // A create that failed left whatever was there before untouched: the
  // phases keep what they had.
  if (!out) return false;
  err = out->sync();
  const int closeErr = out->close();
  if (err == 0) err = closeErr;
  if (err != 0) desk.journal.error(err, place::kRequestWrite, {}, name);
  out.reset();

  if (written == 0) {
    err = files.remove(name);
    if (err != 0) desk.journal.error(err, place::kRequestDelete, {}, name);
  }
  reopenForPhases(desk, kind, name, written > 0);
  return true;
}

}  // namespace

char requestTransfers(Screen& screen, Keyboard& keyboard, Waiter& waiter, Files& files, Journal& journal,
                      const Schedule& schedule, PendingList& pending) {
  Desk desk{screen, keyboard, waiter, files, journal, pending};
  screen.clear();
  const bool haveEntry = schedule.currentEntry >= 1 && schedule.currentEntry <= static_cast<int>(schedule.entries.size());
  const char kind = haveEntry ? askKind(desk) : 0;
  if (kind == 0) return 0;
  return writeRequests(desk, schedule.current().bbsCall, kind) ? kind : 0;
}

}  // namespace kvt
