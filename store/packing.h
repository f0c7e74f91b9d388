// Packing: the message index rewritten without its deleted records, the
// live messages numbered again from 2 in their order, their MSGn.DAT renamed
// to match, and every file that names local message numbers (numbered_files.h)
// rewritten with the new numbers. A kill at any point leaves a base that the
// next start-up (finishPack) brings to the state before the pack or to the
// state after it.
//
// The steps:
//   1. A registration batch left open (dirtyFlag "1") is checked first.
//   2. Texts of deleted headers that are still on the disk are removed (as
//      Del would have), so every MSGn.DAT up to lastNumber is a live one's.
//   3. KVT.NEW: the new index, synced. <file>.PAK: the new text of each file
//      that names numbers, synced.
//   4. The plan is written to KVT.PLN, synced, and renamed to KVT.PAK. This
//      rename is the commit (durable with phase 1's directory sync): without
//      KVT.PAK start-up throws the leftovers of steps 3-4 away and the base
//      is as before.
//   5. Phase 1: each MSG<old>.DAT of the plan becomes MSG<new>.PAK; the
//      directory is synced; the line "FASE2" is appended to KVT.PAK, synced.
//      Phase 1 creates no MSGn.DAT, so an MSG<old>.DAT still there is one
//      not yet moved.
//   6. Phase 2: each MSG<new>.PAK becomes MSG<new>.DAT, each <file>.PAK
//      replaces its file, KVT.NEW replaces KVT.MES, KVT.PAK is removed; no
//      sync of its own: while the directory's next sync has not made these
//      durable, a power cut leaves KVT.PAK and the next start-up finishes
//      phase 2 again.
// Every step of 5 and 6 looks whether it is still to do, so finishing a plan
// any number of times, after a kill at any point, ends in the same state.
//
// KVT.PAK, text lines ended CR LF:
//   KVTPACK <moves> <new lastNumber>
//   M <old> <new>     one per message whose number changes, old ascending
//   Q <name>          one per file naming numbers, its new text in <name>.PAK
//   END               the plan is whole (a plan without it was never committed)
//   FASE2             phase 1 is done
#pragma once

namespace kvt {

class Files;
class Journal;
class Screen;
struct BaseNumbers;
struct Schedule;

inline constexpr const char* kPackPlanName = "KVT.PAK";

// What a call of packBase did.
enum class PackResult { Packed, NothingDeleted, Failed };

struct PackOutcome {
  PackResult result = PackResult::Failed;
  // A batch left open was checked first (checkDatabase), over the whole
  // screen: the caller's screen must be drawn again.
  bool screenUsed = false;
};

// Packs the base when it holds deleted records. Run with no call under way.
// Logs "Archivio compattato: ..." when done; failures go to the error
// handler (a failure after the commit is finished by the next start-up, or
// by the next finishPack).
PackOutcome packBase(const BaseNumbers& base, Screen& screen);

// Start-up, before the index is read: finishes a committed plan, or throws
// away what an uncommitted one left. Returns false while a committed plan
// cannot be finished (it stays for the next try). The schedule names the
// queue files whose new texts a plan may hold.
bool finishPack(Files& files, Journal& journal, const Schedule& schedule);

}  // namespace kvt
