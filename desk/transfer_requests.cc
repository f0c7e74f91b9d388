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
  Notices& notices;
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

// True when the list was replaced (written, or removed as empty). The
// requests go to a draft beside the list, which takes its name once whole.
bool writeRequests(Desk& desk, const std::string& bbsCall, char kind) {
  Files& files = desk.files;
  Screen& screen = desk.screen;
  const std::string name = listFileName(std::string(1, kind) + "F", bbsCall);
  const std::string draft = name + ".NEW";
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(draft, Files::Mode::Create, out);
  int failed = err;
  int place = place::kRequestCreate;

  int written = 0;
  for (;;) {
    screen.locate(kRequestRow, 1);
    screen.print(std::string(kRequestBlankWidth, ' '));
    screen.locate(kRequestRow, 1);
    const std::string request = prompt(desk, "PATH COMPLETO, RETURN PER FINE ");
    if (request.empty()) break;
    if (!out || failed != 0) continue;  // the list stays as it was (logged below)
    // A request typed in quotes because of a comma keeps them, so the phase
    // reads it back as the one request it was.
    const bool quote = request.find(',') != std::string::npos;
    if ((failed = out->writeLine(quote ? "\"" + request + "\"" : request)) != 0) {
      place = place::kRequestWrite;
    } else {
      ++written;
    }
  }
  if (out) {
    if (failed == 0 && (failed = out->sync()) != 0) place = place::kRequestWrite;
    const int closeErr = out->close();
    if (failed == 0 && closeErr != 0) {
      failed = closeErr;
      place = place::kRequestWrite;
    }
    out.reset();
  }
  // Enter at the first request empties the list: it goes, for good.
  if (failed == 0 && written == 0) {
    files.remove(draft);
    if (files.exists(name) && (failed = files.remove(name)) == 0) failed = files.syncDirectory();
    place = place::kRequestDelete;
  } else if (failed == 0 && (failed = files.rename(draft, name)) != 0) {
    place = place::kRequestWrite;
  }
  if (failed != 0) {
    // What was there before is untouched: the phases keep what they had.
    desk.journal.error(failed, place, {}, place == place::kRequestCreate ? draft : name);
    if (files.exists(draft)) files.remove(draft);
    noteRequestsNotStored(desk.notices, failed);
    return false;
  }
  reopenForPhases(desk, kind, name, written > 0);
  return true;
}

}  // namespace

char requestTransfers(Screen& screen, Keyboard& keyboard, Waiter& waiter, Files& files, Journal& journal,
                      Notices& notices, const Schedule& schedule, PendingList& pending) {
  Desk desk{screen, keyboard, waiter, files, journal, notices, pending};
  screen.clear();
  const bool haveEntry = schedule.currentEntry >= 1 && schedule.currentEntry <= static_cast<int>(schedule.entries.size());
  const char kind = haveEntry ? askKind(desk) : 0;
  if (kind == 0) return 0;
  return writeRequests(desk, schedule.current().bbsCall, kind) ? kind : 0;
}

}  // namespace kvt
