#include "store/pending_lists.h"

#include <algorithm>
#include <vector>

#include "core/config.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "store/registration.h"

namespace kvt {
namespace {

// The message number on one "MF" line (" 12 "), 0 when the line holds none
// that can name a message (an empty line, a stray text).
int numberOnLine(std::string_view line) {
  const double v = leadingNumber(line);
  return (v >= 2 && v <= kMaxMessageNumber) ? static_cast<int>(v) : 0;
}

// Fills the table from the lines of an "MF" file; numbers beyond the 20
// slots stay in the file for a later load.
void loadNumbers(PendingList& list, const std::vector<std::string>& lines) {
  list.pendingLoadIndex = 0;
  list.pendingSendIndex = 1;
  for (const std::string& line : lines) {
    const int n = numberOnLine(line);
    if (n == 0) continue;
    if (list.pendingLoadIndex >= PendingList::kSlots) break;
    list.pendingNumbers[static_cast<size_t>(++list.pendingLoadIndex)] = n;
  }
}

std::vector<std::string> linesOf(TextReader& in) {
  std::vector<std::string> lines;
  while (!in.atEnd()) lines.push_back(in.nextLine());
  return lines;
}

const ScheduleEntry* currentEntryOf(const Schedule& s) {
  if (s.currentEntry < 1 || s.currentEntry > static_cast<int>(s.entries.size())) return nullptr;
  return &s.current();
}

// Writes lines to name through a temporary file, so a crash leaves either
// the old queue or the new one, never half of one.
int replaceFile(Files& files, const std::string& name, const std::vector<std::string>& lines) {
  const std::string temp = name + ".NEW";
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(temp, Files::Mode::Create, out);
  for (size_t i = 0; err == 0 && i < lines.size(); ++i) err = out->writeLine(lines[i]);
  if (err == 0) err = out->sync();
  if (out) {
    const int closeErr = out->close();
    if (err == 0) err = closeErr;
  }
  if (err == 0) err = files.rename(temp, name);
  if (err != 0) files.remove(temp);
  return err;
}

}  // namespace

std::string listFileName(std::string_view kind, std::string_view bbsCall) {
  std::string call(bbsCall.substr(0, 6));
  call.erase(call.find_last_not_of(' ') + 1);
  return std::string(kind) + call;
}

namespace {

// Takes chosen as the current profile; none is logged and ends the program
// (the caller's part).
bool useProfile(Journal& journal, const SoftwareProfile* chosen, const SoftwareProfile*& profile,
                std::string& promptText) {
  if (chosen == nullptr) {
    journal.error(kErrInvalidArgument, place::kNoProfile, {});
    profile = nullptr;
    promptText.clear();
    return false;
  }
  profile = chosen;
  promptText = chosen->promptText;
  return true;
}

}  // namespace

bool selectCurrentProfile(const Schedule& schedule, const Config& config, Journal& journal,
                          const SoftwareProfile*& profile, std::string& promptText) {
  const ScheduleEntry* entry = currentEntryOf(schedule);
  return useProfile(journal, entry ? selectProfile(config, *entry) : nullptr, profile, promptText);
}

EntrySelection selectEntry(Schedule& schedule, const Config& config, Files& files, Journal& journal,
                           PendingList& pending, const SoftwareProfile*& profile, std::string& promptText,
                           MessageBase& base) {
  PendingList& list = pending;
  list.downloadsDone = false;
  list.uploadsDone = false;
  list.messagesDone = false;

  const int count = std::min(schedule.entryCount, static_cast<int>(schedule.entries.size()));
  if (schedule.currentEntry > count) schedule.currentEntry = 1;
  if (schedule.currentEntry < 1) schedule.currentEntry = count;

  list.pendingLoadIndex = 0;
  list.pendingSendIndex = 1;
  list.downloadList.reset();
  list.uploadList.reset();

  const ScheduleEntry* entry = currentEntryOf(schedule);
  const SoftwareProfile* chosen = entry ? selectProfile(config, *entry) : nullptr;
  if (entry != nullptr) {
    std::unique_ptr<TextReader> mf;
    int err = openAppendedText(files, listFileName("MF", entry->bbsCall), mf);
    if (err != 0) {
      // Missing (53) is the usual case, nothing queued, and no error; any
      // other failure leaves nothing loaded either, so the phase has nothing
      // to do.
      if (err != kErrFileNotFound) journal.error(err, place::kOpenPendingList, {}, listFileName("MF", entry->bbsCall));
      list.messagesDone = true;
    } else {
      loadNumbers(list, linesOf(*mf));
    }
    err = openAppendedText(files, listFileName("DF", entry->bbsCall), list.downloadList);
    if (err != 0) {
      if (err != kErrFileNotFound) journal.error(err, place::kOpenDownloadList, {}, listFileName("DF", entry->bbsCall));
      list.downloadList.reset();
      list.downloadsDone = true;
    }
    err = openAppendedText(files, listFileName("UF", entry->bbsCall), list.uploadList);
    if (err != 0) {
      if (err != kErrFileNotFound) journal.error(err, place::kOpenUploadList, {}, listFileName("UF", entry->bbsCall));
      list.uploadList.reset();
      list.uploadsDone = true;
    }
  }

  EntrySelection selection;
  if (!useProfile(journal, chosen, profile, promptText)) return selection;
  selection.profileFound = true;
  selection.viaText = viaNodeText(*entry);

  base.resetTransferCount(schedule.currentEntry, {});
  return selection;
}

bool finishPendingList(const Schedule& schedule, Files& files, Journal& journal, PendingList& pending,
                       std::string_view line) {
  const ScheduleEntry* entry = currentEntryOf(schedule);
  if (entry == nullptr) return false;
  PendingList& list = pending;
  const std::string name = listFileName("MF", entry->bbsCall);

  // The numbers passed over, each to be taken out of the file once; those
  // delivered (slot 0) have left it already.
  std::vector<int> sent;
  bool removedAny = false;
  const int sentCount = std::min(list.pendingSendIndex - 1, list.pendingLoadIndex);
  for (int slot = 1; slot <= sentCount; ++slot) {
    const int n = list.pendingNumbers[static_cast<size_t>(slot)];
    if (n == 0) removedAny = true;
    if (n != 0) sent.push_back(n);
  }
  list.pendingLoadIndex = 0;
  list.pendingSendIndex = 1;

  std::unique_ptr<TextReader> in;
  int err = openAppendedText(files, name, in);
  if (err != 0) {
    // Nothing to take out of (53), or a file that cannot be read: it stays.
    if (err != kErrFileNotFound) journal.error(err, place::kKillPendingList, line, name);
    return false;
  }
  std::vector<std::string> rest;
  for (const std::string& queued : linesOf(*in)) {
    const int n = numberOnLine(queued);
    if (n == 0) continue;  // no number: nothing to keep
    const auto hit = std::find(sent.begin(), sent.end(), n);
    if (hit != sent.end()) {
      sent.erase(hit);
      removedAny = true;
      continue;
    }
    rest.push_back(queued);
  }

  if (rest.empty()) {
    err = files.remove(name);
    if (err != 0) journal.error(err, place::kKillPendingList, line, name);
    journal.log("KILL " + name);
    return false;
  }
  err = replaceFile(files, name, rest);
  if (err != 0) {
    // The old file stays whole: the numbers sent would go out again, which
    // is better than losing the ones not sent.
    journal.error(err, place::kKillPendingList, line, name);
    return false;
  }
  // Only a batch that took something out may load the next one, so a file
  // whose numbers never leave it cannot keep the phase going.
  if (!removedAny) return false;
  loadNumbers(list, rest);
  return list.pendingLoadIndex > 0;
}

}  // namespace kvt

namespace kvt {
namespace {

// Rewrites a list file without the first line that matches; a list left
// empty stays as an empty file, for its phase to delete and log. Returns
// the failure (logged) that leaves the line in the file; a file not there
// holds no line to leave.
template <typename Match>
int dropFirstLine(Files& files, Journal& journal, const std::string& name, Match match, std::string_view line) {
  std::unique_ptr<TextReader> in;
  int err = openAppendedText(files, name, in);
  if (err != 0) {
    journal.error(err, place::kDropServedItem, line, name);
    return err == kErrFileNotFound ? 0 : err;
  }
  std::vector<std::string> rest = linesOf(*in);
  const auto hit = std::find_if(rest.begin(), rest.end(), match);
  if (hit == rest.end()) return 0;
  rest.erase(hit);
  err = replaceFile(files, name, rest);
  if (err != 0) journal.error(err, place::kDropServedItem, line, name);
  return err;
}

}  // namespace

int dropQueuedMessage(const Schedule& schedule, Files& files, Journal& journal, PendingList& pending, int slot,
                      std::string_view line) {
  PendingList& list = pending;
  if (slot < 1 || slot > PendingList::kSlots) return 0;
  const int n = list.pendingNumbers[static_cast<size_t>(slot)];
  list.pendingNumbers[static_cast<size_t>(slot)] = 0;
  const ScheduleEntry* entry = currentEntryOf(schedule);
  if (n == 0 || entry == nullptr) return 0;
  return dropFirstLine(
      files, journal, listFileName("MF", entry->bbsCall),
      [n](const std::string& text) { return numberOnLine(text) == n; }, line);
}

void dropServedRequest(const Schedule& schedule, Files& files, Journal& journal, std::string_view kind,
                       const std::string& request, std::string_view line) {
  const ScheduleEntry* entry = currentEntryOf(schedule);
  if (request.empty() || entry == nullptr) return;
  dropFirstLine(
      files, journal, listFileName(kind, entry->bbsCall),
      [&request](const std::string& text) {
        TextReader field(text);
        return field.nextField() == request;
      },
      line);
}

void resumeEntry(const Schedule& schedule, Files& files, PendingList& pending) {
  const ScheduleEntry* entry = currentEntryOf(schedule);
  if (entry == nullptr) return;
  PendingList& list = pending;
  if (!list.messagesDone) {
    std::unique_ptr<TextReader> mf;
    if (openAppendedText(files, listFileName("MF", entry->bbsCall), mf) == 0) {
      loadNumbers(list, linesOf(*mf));
    } else {
      list.pendingLoadIndex = 0;
      list.pendingSendIndex = 1;
      list.messagesDone = true;
    }
  }
  if (!list.downloadsDone && openAppendedText(files, listFileName("DF", entry->bbsCall), list.downloadList) != 0) {
    list.downloadList.reset();
    list.downloadsDone = true;
  }
  if (!list.uploadsDone && openAppendedText(files, listFileName("UF", entry->bbsCall), list.uploadList) != 0) {
    list.uploadList.reset();
    list.uploadsDone = true;
  }
}

}  // namespace kvt
