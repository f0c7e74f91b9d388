// The work of the selected schedule entry: its queue of messages to upload
// ("MF" + call), and its download and upload request lists ("DF", "UF").
#pragma once

#include <string>
#include <string_view>

#include "core/config.h"
#include "core/journal.h"
#include "platform/files.h"
#include "store/message_base.h"
#include "store/pending_list_state.h"

namespace kvt {

class Files;
class Journal;
struct Config;
struct Registration;
struct Schedule;
struct SoftwareProfile;

// What the program says when it ends for an entry whose software KVT.CNF
// has no profile of.
inline constexpr const char* kNoProfileMessage = "Software non previsto!";

// "MF", "DF" or "UF" + the first six characters of the call, trailing blanks
// of a short call dropped.
std::string listFileName(std::string_view kind, std::string_view bbsCall);

// What selecting an entry decided.
struct EntrySelection {
  // False: the entry's software has no profile; the caller ends the program
  // with kNoProfileMessage.
  bool profileFound = false;
  std::string viaText;  // the route of the main screen's next-call line
};

// Wraps schedule.currentEntry, opens the phases again (pending's phase flags),
// loads the entry's lists, selects its profile (profile, promptText), and
// stores a transfer count of 0 with the entry in the message base's index.
// Failures go to the error handler.
EntrySelection selectEntry(Schedule& schedule, const Config& config, Files& files, Journal& journal,
                           PendingList& pending, const SoftwareProfile*& profile, std::string& promptText,
                           MessageBase& base);
// The current entry's software profile and its prompt text. False (and
// logged, profile null) when KVT.CNF has no profile of that software: the
// caller ends the program with kNoProfileMessage.
bool selectCurrentProfile(const Schedule& schedule, const Config& config, Journal& journal,
                          const SoftwareProfile*& profile, std::string& promptText);

// The rest works on the schedule's current entry; line is the received line
// the step handles, for the error handler.

// The end of the message phase, in place of deleting the "MF" file: the
// numbers sent (slots 1 to pendingSendIndex - 1) leave the file. A file left
// without numbers is deleted and "KILL " + its name logged; otherwise it is
// rewritten with the numbers that remain (those that did not fit the table,
// or were queued meanwhile) and the next of them are loaded into the table.
// Returns true when it loaded more numbers to send.
bool finishPendingList(const Schedule& schedule, Files& files, Journal& journal, PendingList& pending,
                       std::string_view line);

// A message of the table delivered (its BBS prompt came) or refused for good:
// its number leaves the "MF" file at once, so a call that breaks later, or
// the end of the program, cannot send it again. The slot is emptied (0).
// Returns the failure (logged) that leaves the number in the file.
int dropQueuedMessage(const Schedule& schedule, Files& files, Journal& journal, PendingList& pending, int slot,
                      std::string_view line);
// A request of the "DF" or "UF" list served (or refused): its line leaves
// the file at once, for the same reason.
void dropServedRequest(const Schedule& schedule, Files& files, Journal& journal, std::string_view kind,
                       const std::string& request, std::string_view line);
// Before a call: every phase that has not ended takes its list again from
// its file, which holds exactly what is still undelivered.
void resumeEntry(const Schedule& schedule, Files& files, PendingList& pending);

}  // namespace kvt
