// What names local message numbers, as expiry and packing see it: the
// index, the texts and the queue files on the disk (the schedule's entries
// name the queue files), the queue loaded in memory and the registration's
// tables; the message base, the one opener of the index; and the journal
// their failures go to. Expiry keeps every number
// these name; packing renumbers all of them at once. The references are the
// caller's: a BaseNumbers is built for one step and lives no longer.
#pragma once

namespace kvt {

class Files;
class Journal;
class MessageBase;
struct PendingList;
struct Registration;
struct Schedule;

struct BaseNumbers {
  Files& files;
  Journal& journal;
  const Schedule& schedule;
  PendingList& pending;
  Registration& reg;
  MessageBase& messages;
};

}  // namespace kvt
