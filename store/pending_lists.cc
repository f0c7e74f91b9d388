#include "store/pending_lists.h"

#include <algorithm>
#include <vector>

#include "core/config.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/station.h"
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

const ScheduleEntry* currentEntryOf(const Station& station) {
  const Schedule& s = station.schedule;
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

// Takes profile as the current one; none ends the program.
bool useProfile(Station& station, const SoftwareProfile* profile) {
  if (profile == nullptr) {
    station.journal.error(kErrInvalidArgument, place::kNoProfile, station.lineBuffer);
    station.profile = nullptr;
    station.promptText.clear();
    station.stopRequested = true;
    station.stopMessage = "Software non previsto!";
    station.io.screen.printLine(station.stopMessage);
    return false;
  }
  station.profile = profile;
  station.promptText = profile->promptText;
  return true;
}

}  // namespace

bool selectCurrentProfile(Station& station) {
  const ScheduleEntry* entry = currentEntryOf(station);
  return useProfile(station, entry ? selectProfile(station.config, *entry) : nullptr);
}

void selectEntry(Station& station) {
  CallState& call = station.call;
  call.downloadsDone = false;
  call.uploadsDone = false;
  call.messagesDone = false;

  Schedule& schedule = station.schedule;
  const int count = std::min(schedule.entryCount, static_cast<int>(schedule.entries.size()));
  if (schedule.currentEntry > count) schedule.currentEntry = 1;
  if (schedule.currentEntry < 1) schedule.currentEntry = count;

  PendingList& list = station.pending;
  list.pendingLoadIndex = 0;
  list.pendingSendIndex = 1;
  list.downloadList.reset();
  list.uploadList.reset();

  const ScheduleEntry* entry = currentEntryOf(station);
  const SoftwareProfile* profile = entry ? selectProfile(station.config, *entry) : nullptr;
  if (entry != nullptr) {
    Files& files = station.io.files;
    std::unique_ptr<TextReader> mf;
    int err = files.openText(listFileName("MF", entry->bbsCall), mf);
    if (err != 0) {
      // Missing (53) is the usual case, nothing queued, and no error; any
      // other failure leaves nothing loaded either, so the phase has nothing
      // to do.
      if (err != kErrFileNotFound) station.journal.error(err, place::kOpenPendingList, station.lineBuffer, listFileName("MF", entry->bbsCall));
      call.messagesDone = true;
    } else {
      loadNumbers(list, linesOf(*mf));
    }
    err = files.openText(listFileName("DF", entry->bbsCall), list.downloadList);
    if (err != 0) {
      if (err != kErrFileNotFound) station.journal.error(err, place::kOpenDownloadList, station.lineBuffer, listFileName("DF", entry->bbsCall));
      list.downloadList.reset();
      call.downloadsDone = true;
    }
    err = files.openText(listFileName("UF", entry->bbsCall), list.uploadList);
    if (err != 0) {
      if (err != kErrFileNotFound) station.journal.error(err, place::kOpenUploadList, station.lineBuffer, listFileName("UF", entry->bbsCall));
      list.uploadList.reset();
      call.uploadsDone = true;
    }
  }

  if (!useProfile(station, profile)) return;
  station.nextCall.viaText = viaNodeText(*entry);

  station.messageBase.resetTransferCount(station.schedule.currentEntry, station.lineBuffer);
}

bool finishPendingList(Station& station) {
  const ScheduleEntry* entry = currentEntryOf(station);
  if (entry == nullptr) return false;
  PendingList& list = station.pending;
  Files& files = station.io.files;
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
  int err = files.openText(name, in);
  if (err != 0) {
    // Nothing to take out of (53), or a file that cannot be read: it stays.
    if (err != kErrFileNotFound) station.journal.error(err, place::kKillPendingList, station.lineBuffer, name);
    return false;
  }
  std::vector<std::string> rest;
  for (const std::string& line : linesOf(*in)) {
    const int n = numberOnLine(line);
    if (n == 0) continue;  // no number: nothing to keep
    const auto hit = std::find(sent.begin(), sent.end(), n);
    if (hit != sent.end()) {
      sent.erase(hit);
      removedAny = true;
      continue;
    }
    rest.push_back(line);
  }

  if (rest.empty()) {
    err = files.remove(name);
    if (err != 0) station.journal.error(err, place::kKillPendingList, station.lineBuffer, name);
    station.journal.log("KILL " + name);
    return false;
  }
  err = replaceFile(files, name, rest);
  if (err != 0) {
    // The old file stays whole: the numbers sent would go out again, which
    // is better than losing the ones not sent.
    station.journal.error(err, place::kKillPendingList, station.lineBuffer, name);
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
// empty stays as an empty file, for its phase to delete and log.
template <typename Match>
void dropFirstLine(Station& station, const std::string& name, Match match) {
  Files& files = station.io.files;
  std::unique_ptr<TextReader> in;
  int err = files.openText(name, in);
  if (err != 0) {
    station.journal.error(err, place::kDropServedItem, station.lineBuffer, name);
    return;
  }
  std::vector<std::string> rest = linesOf(*in);
  const auto hit = std::find_if(rest.begin(), rest.end(), match);
  if (hit == rest.end()) return;
  rest.erase(hit);
  err = replaceFile(files, name, rest);
  if (err != 0) station.journal.error(err, place::kDropServedItem, station.lineBuffer, name);
}

}  // namespace

void dropQueuedMessage(Station& station, int slot) {
  PendingList& list = station.pending;
  if (slot < 1 || slot > PendingList::kSlots) return;
  const int n = list.pendingNumbers[static_cast<size_t>(slot)];
  list.pendingNumbers[static_cast<size_t>(slot)] = 0;
  const ScheduleEntry* entry = currentEntryOf(station);
  if (n == 0 || entry == nullptr) return;
  dropFirstLine(station, listFileName("MF", entry->bbsCall), [n](const std::string& line) { return numberOnLine(line) == n; });
}

void dropServedRequest(Station& station, std::string_view kind, const std::string& request) {
  const ScheduleEntry* entry = currentEntryOf(station);
  if (request.empty() || entry == nullptr) return;
  dropFirstLine(station, listFileName(kind, entry->bbsCall), [&request](const std::string& line) {
    TextReader field(line);
    return field.nextField() == request;
  });
}

void resumeEntry(Station& station) {
  const ScheduleEntry* entry = currentEntryOf(station);
  if (entry == nullptr) return;
  CallState& call = station.call;
  PendingList& list = station.pending;
  Files& files = station.io.files;
  if (!call.messagesDone) {
    std::unique_ptr<TextReader> mf;
    if (files.openText(listFileName("MF", entry->bbsCall), mf) == 0) {
      loadNumbers(list, linesOf(*mf));
    } else {
      list.pendingLoadIndex = 0;
      list.pendingSendIndex = 1;
      call.messagesDone = true;
    }
  }
  if (!call.downloadsDone && files.openText(listFileName("DF", entry->bbsCall), list.downloadList) != 0) {
    list.downloadList.reset();
    call.downloadsDone = true;
  }
  if (!call.uploadsDone && files.openText(listFileName("UF", entry->bbsCall), list.uploadList) != 0) {
    list.uploadList.reset();
    call.uploadsDone = true;
  }
}

}  // namespace kvt
