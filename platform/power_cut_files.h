// A Files decorator for tests: a power cut as the disk sees it. Every call
// passes through to another Files (the live directory), and the decorator
// keeps beside it what the disk would still hold after the power went:
//   - a file keeps its content as of its last sync; a file that was never
//     synced is empty (or absent, with NeverSynced::Absent);
//   - the directory keeps only the entries (creates, renames, removes) made
//     before its last sync. As DiskFiles does, rename() syncs the directory,
//     and the first sync of a writer whose open created its file syncs the
//     directory too; a record file's sync does not;
//   - optionally (Unsynced::TornTail) the unsynced bytes appended past a
//     file's synced content survive in whole 512-byte sectors: the last write
//     torn at a sector boundary; or (Unsynced::LastWriteLands) the last write
//     since the sync reached the disk and none before it, as the disk may
//     write back the pages of a file in any order; or
//     (Unsynced::GarbageSector) every 512-byte sector the last unsynced
//     write touched holds garbage, as a device without power-safe overwrite
//     leaves a sector it was writing (an overwrite: the whole sectors, the
//     records beside it included; an append: its own bytes, the synced
//     ones before it whole); or (Unsynced::TruncateLands) a Create
//     open of a file there truncates it on the disk at once, before any of
//     the data written after it; or (Unsynced::DirectoryPrefix) the
//     directory keeps its unsynced entries but the last one, in the order
//     they were made;
//   - opening a record file that is not there creates it: a counted step.
// Files the decorator never touched are left as they are; a file there
// before it was first touched counts as synced.
//
//   PowerCutFiles cutting(disk);
//   cutting.cutAfter(7);   // the power goes after seven changing steps
//   run(stationOver(cutting));
//   cutting.cut();         // disk now holds what survived; restart on it
//
// Changing steps are counted as FaultyFiles counts them (a create or append
// open, a write, a sync, a remove, a rename, a directory sync, an append()),
// and the open of a record file that creates it.
// After the cut every changing step fails with 57, as the process is gone.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace kvt {

class PowerCutFiles : public Files {
 public:
  enum class NeverSynced { Empty, Absent };
  // What becomes of the writes made after a file's last sync.
  enum class Unsynced { Lost, TornTail, LastWriteLands, GarbageSector, TruncateLands, DirectoryPrefix };

  explicit PowerCutFiles(Files& inner, NeverSynced neverSynced = NeverSynced::Empty, Unsynced unsynced = Unsynced::Lost);
  ~PowerCutFiles() override;
  PowerCutFiles(const PowerCutFiles&) = delete;
  PowerCutFiles& operator=(const PowerCutFiles&) = delete;

  // The power goes after this many more changing steps: later ones fail
  // with 57 and change nothing. Negative: never (the default).
  void cutAfter(int steps);
  int changingSteps() const;
  // With Unsynced::DirectoryPrefix: how many of the unsynced directory
  // entries the disk keeps (more than were made: all). Negative: all but
  // the last (the default).
  void keepUnsyncedEntries(int entries);
  // Changing steps refused since the power went: 0 while every step so far
  // reached the files, so the work done up to now is whole.
  int refusedSteps() const;
  // Brings the inner directory to what the disk kept, and ends the process:
  // every later changing step through the decorator fails. Returns the first
  // failure of the inner files (0 when the disk took the whole state).
  int cut();

  int openText(std::string_view name, std::unique_ptr<TextReader>& out) override;
  int openWrite(std::string_view name, Mode mode, std::unique_ptr<FileWriter>& out) override;
  int openRecords(std::string_view name, std::unique_ptr<RecordFile>& out) override;
  bool exists(std::string_view name) override;
  int listNames(std::vector<std::string>& out) override;
  int length(std::string_view name, int64_t& bytes) override;
  int remove(std::string_view name) override;
  int rename(std::string_view from, std::string_view to) override;
  int renameUnsynced(std::string_view from, std::string_view to) override;
  int syncDirectory() override;
  int appendThrough(std::string_view name, std::string_view bytes, AppendGate* gate) override;

  // Shared with the writers and record files handed out.
  struct State;

 private:
  int moveEntry(std::string_view from, std::string_view to, bool syncDir);

  Files& inner_;
  std::shared_ptr<State> state_;
};

}  // namespace kvt
