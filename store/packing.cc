#include "store/packing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/text.h"
#include "platform/errors.h"
#include "store/base_numbers.h"
#include "store/database_check.h"
#include "store/message_base.h"
#include "store/message_index.h"
#include "store/numbered_files.h"
#include "store/pending_list_state.h"
#include "store/registration.h"

namespace kvt {
namespace {

constexpr const char* kNewIndexName = "KVT.NEW";
constexpr const char* kPlanDraftName = "KVT.PLN";
constexpr const char* kPhase2Line = "FASE2";

struct Plan {
  int newLast = 0;
  std::vector<std::pair<int, int>> moves;  // old, new
  std::vector<std::string> files;          // files naming numbers, new text in name + ".PAK"
  bool whole = false;
  bool phase2 = false;
};

std::string movedName(int n) { return "MSG" + std::to_string(n) + ".PAK"; }
std::string copyName(const std::string& name) { return name + ".PAK"; }

int writeWholeFile(Files& files, const std::string& name, const std::string& text, Files::Mode mode) {
  std::unique_ptr<FileWriter> out;
  int err = files.openWrite(name, mode, out);
  if (err == kOk && !text.empty()) err = out->write(text);
  if (err == kOk) err = out->sync();
  if (out) {
    const int closeErr = out->close();
    if (err == kOk) err = closeErr;
  }
  return err;
}

int removeIfThere(Files& files, const std::string& name) {
  return files.exists(name) ? files.remove(name) : kOk;
}

std::string planText(const Plan& plan) {
  std::string out = "KVTPACK " + std::to_string(plan.moves.size()) + " " + std::to_string(plan.newLast) + "\r\n";
  for (const auto& [from, to] : plan.moves) out += "M " + std::to_string(from) + " " + std::to_string(to) + "\r\n";
  for (const std::string& name : plan.files) out += "Q " + name + "\r\n";
  out += "END\r\n";
  return out;
}

// A number of the plan: a whole number from low to high, else -1.
int planNumber(const std::string& text, int low, int high) {
  const double v = leadingNumber(text);
  if (!(v >= low && v <= high) || v != std::floor(v)) return -1;
  return static_cast<int>(v);
}

// A plan with a number out of range is damaged: it is never whole, so it
// is dropped as one that was never committed.
Plan parsePlan(const std::string& text) {
  Plan plan;
  TextReader in(text);
  size_t expected = 0;
  bool headed = false;
  while (!in.atEnd()) {
    const std::string line = in.nextLine();
    if (!headed) {
      if (line.rfind("KVTPACK ", 0) != 0) return plan;
      const size_t blank = line.find(' ', 8);
      if (blank == std::string::npos) return plan;
      const int moves = planNumber(line.substr(8, blank - 8), 0, kMaxMessageNumber);
      plan.newLast = planNumber(line.substr(blank + 1), 1, kMaxMessageNumber);
      if (moves < 0 || plan.newLast < 0) return Plan{};
      expected = static_cast<size_t>(moves);
      headed = true;
    } else if (line.rfind("M ", 0) == 0) {
      const size_t blank = line.find(' ', 2);
      if (blank == std::string::npos) return plan;
      const int from = planNumber(line.substr(2, blank - 2), 2, kMaxMessageNumber);
      const int to = planNumber(line.substr(blank + 1), 2, kMaxMessageNumber);
      if (from < 0 || to < 0) return Plan{};
      plan.moves.emplace_back(from, to);
    } else if (line.rfind("Q ", 0) == 0) {
      plan.files.push_back(line.substr(2));
    } else if (line == "END") {
      plan.whole = plan.moves.size() == expected;
    } else if (line == kPhase2Line) {
      plan.phase2 = plan.whole;
    }
  }
  return plan;
}

// What a pack that never committed leaves: the new index, the plan's draft
// and the new texts of the files that name numbers. The first failure.
int removeDrafts(Files& files, const Schedule& schedule, std::string& failed) {
  int first = kOk;
  auto drop = [&](const std::string& name) {
    const int err = removeIfThere(files, name);
    if (first == kOk && err != kOk) {
      first = err;
      failed = name;
    }
  };
  drop(kNewIndexName);
  drop(kPlanDraftName);
  for (const NumberedFileKind& kind : numberedFileKinds()) {
    for (const std::string& name : kind.names(files, schedule)) drop(copyName(name));
  }
  return first;
}

// Phase 1 moves the texts to their .PAK names and marks the plan; phase 2
// puts texts, renumbered files and the new index in place. Each rename
// looks whether it is still to do, so a plan cut short is finished again.
int applyPlan(Files& files, const Plan& plan) {
  int err = kOk;
  if (!plan.phase2) {
    for (const auto& [from, to] : plan.moves) {
      const std::string name = messageFileName(from);
      if (files.exists(name) && (err = files.renameUnsynced(name, movedName(to))) != kOk) return err;
    }
    if ((err = files.syncDirectory()) != kOk) return err;
    if ((err = writeWholeFile(files, kPackPlanName, std::string(kPhase2Line) + "\r\n", Files::Mode::Append)) != kOk) {
      return err;
    }
  }
  // Phase 2 syncs nothing of its own: until the directory's next sync makes
  // the removal of KVT.PAK durable, with every rename before it, a power cut
  // leaves the plan for the next start-up to finish again.
  for (const auto& [from, to] : plan.moves) {
    const std::string name = movedName(to);
    if (files.exists(name) && (err = files.renameUnsynced(name, messageFileName(to))) != kOk) return err;
  }
  for (const std::string& name : plan.files) {
    if (files.exists(copyName(name)) && (err = files.renameUnsynced(copyName(name), name)) != kOk) return err;
  }
  if (files.exists(kNewIndexName) && (err = files.renameUnsynced(kNewIndexName, kIndexName)) != kOk) return err;
  return files.remove(kPackPlanName);
}

// The registration tables and the loaded queue follow the new numbers. The
// texts still to be read of an open batch were given up by the check, so
// those slots are dropped.
void renumberMemory(PendingList& queue, Registration& reg, const std::vector<int>& newNumber) {
  auto renumber = [&](int n) {
    return (n >= 0 && n < static_cast<int>(newNumber.size())) ? newNumber[static_cast<size_t>(n)] : 0;
  };
  int kept = 0;
  for (int slot = 1; slot <= queue.pendingLoadIndex && slot <= PendingList::kSlots; ++slot) {
    const int n = renumber(queue.pendingNumbers[static_cast<size_t>(slot)]);
    if (n == 0) {
      if (slot < queue.pendingSendIndex) --queue.pendingSendIndex;
      continue;
    }
    queue.pendingNumbers[static_cast<size_t>(++kept)] = n;
  }
  queue.pendingLoadIndex = kept;
  for (int slot = 1; slot < reg.listIndex && slot <= Registration::kSlots; ++slot) {
    reg.localNumbers[static_cast<size_t>(slot)] = renumber(reg.localNumbers[static_cast<size_t>(slot)]);
  }
  reg.readIndex = reg.listIndex;
  for (ListedMessage& m : reg.waiting) m.local = renumber(m.local);
}

// The index opened with no batch left open: the check deletes the headers
// of one that lost their text (screenUsed: it drew over the screen). False
// (logged) when it cannot be.
bool openClosedIndex(const BaseNumbers& base, Screen& screen, std::unique_ptr<RecordFile>& index,
                     ControlRecord& control, bool& screenUsed) {
  int err = base.messages.openSeparate(index);
  if (err == kOk) err = readControl(*index, control);
  if (err != kOk) {
    base.journal.error(err, place::kPackIndex, {}, kIndexName);
    return false;
  }
  if (control.dirtyFlag != "1") return true;
  checkDatabase(screen, base.files, base.journal, *index);
  screenUsed = true;
  if ((err = readControl(*index, control)) != kOk) {
    base.journal.error(err, place::kPackIndex, {}, kIndexName);
    return false;
  }
  return control.dirtyFlag != "1";  // the check could not close it
}

// What the pack will do, read from the index: every header, the new number
// of each (0: deleted), the moves, and the new numbers whose live header has
// no text.
struct Survey {
  int last = 0;
  std::vector<MessageHeader> headers;
  std::vector<int> newNumber;
  Plan plan;
  std::vector<int> strays;
  bool anyDeleted = false;
};

// False (logged) when a header cannot be read.
bool surveyIndex(Files& files, Journal& journal, RecordFile& index, const ControlRecord& control, Survey& survey) {
  // The records the file holds: live headers past a lastNumber left behind
  // are packed like the others, and a lastNumber past the file costs nothing.
  bool damaged = false;
  const int last = std::min(highestNumber(files, control, damaged), kMaxMessageNumber);
  survey.last = last;
  survey.headers.assign(static_cast<size_t>(last) + 1, MessageHeader{});
  survey.newNumber.assign(static_cast<size_t>(last) + 1, 0);
  Plan& plan = survey.plan;
  plan.newLast = 1;
  int err = kOk;
  for (int n = 2; n <= last; ++n) {
    MessageHeader& h = survey.headers[static_cast<size_t>(n)];
    if ((err = readHeader(index, n, h)) != kOk) {
      journal.error(err, place::kPackIndex, {}, kIndexName);
      return false;
    }
    if (isDeleted(h)) {
      survey.anyDeleted = true;
      // Its text, when Del or expiry could not remove it, goes now.
      if ((err = removeIfThere(files, messageFileName(n))) != kOk) journal.error(err, place::kPackIndex, {});
      continue;
    }
    survey.newNumber[static_cast<size_t>(n)] = ++plan.newLast;
    if (plan.newLast != n) plan.moves.emplace_back(n, plan.newLast);
  }
  // A live header without its text gets none after the pack either: a
  // stray file at its new number (the text of a deleted header Del could
  // not remove) must not become its text. Renames replace any other stray.
  // A file at that number that is a live text still to move (its header
  // moves down too) is no stray: phase 1 takes it away to its own number.
  std::vector<std::pair<int, int>> moves;
  std::vector<int> textless;
  for (const auto& move : plan.moves) {
    if (files.exists(messageFileName(move.first))) {
      moves.push_back(move);
    } else {
      textless.push_back(move.second);
    }
  }
  std::vector<bool> source(static_cast<size_t>(last) + 1, false);
  for (const auto& move : moves) source[static_cast<size_t>(move.first)] = true;
  for (int n : textless) {
    if (!source[static_cast<size_t>(n)]) survey.strays.push_back(n);
  }
  plan.moves = std::move(moves);
  return true;
}

// The new texts of the files that name numbers, each added to the plan.
// False (logged) when one cannot be read.
bool renumberFiles(const BaseNumbers& base, const Renumbering& map, Plan& plan,
                   std::vector<std::pair<std::string, std::string>>& rewrites) {
  Files& files = base.files;
  for (const NumberedFileKind& kind : numberedFileKinds()) {
    for (const std::string& name : kind.names(files, base.schedule)) {
      if (!files.exists(name)) continue;
      std::unique_ptr<TextReader> in;
      if (const int err = openAppendedText(files, name, in); err != kOk) {
        base.journal.error(err, place::kPackQueue, {}, name);
        return false;
      }
      rewrites.emplace_back(name, kind.renumber(in->content(), map));
      plan.files.push_back(name);
    }
  }
  return true;
}

// Drafts of an earlier pack that never committed, and strays, go first.
// False (logged) when one cannot be removed.
bool clearTheWay(const BaseNumbers& base, const std::vector<int>& strays) {
  std::string failed;
  int err = removeDrafts(base.files, base.schedule, failed);
  if (err != kOk) {
    base.journal.error(err, place::kPackIndex, {}, failed);
    return false;
  }
  for (int n : strays) {
    if ((err = removeIfThere(base.files, messageFileName(n))) != kOk) {
      base.journal.error(err, place::kPackIndex, {}, messageFileName(n));
      return false;
    }
  }
  return true;
}

// The new index beside the old one, synced once.
int writeNewIndex(Files& files, const ControlRecord& control, const Survey& survey) {
  std::unique_ptr<RecordFile> fresh;
  int err = files.openRecords(kNewIndexName, fresh);
  ControlRecord newControl = control;
  newControl.number = static_cast<float>(survey.plan.newLast);
  newControl.dirtyFlag = "0";
  // Written without a sync per record: the one sync below comes before the
  // plan that makes the file count.
  if (err == kOk) err = fresh->write(1, encodeRecord(newControl));
  for (int n = 2; err == kOk && n <= survey.last; ++n) {
    const int to = survey.newNumber[static_cast<size_t>(n)];
    if (to == 0) continue;
    MessageHeader h = survey.headers[static_cast<size_t>(n)];
    h.number = static_cast<float>(to);
    h.dirtyFlag = newControl.dirtyFlag;
    h.transferCount = newControl.transferCount;
    h.scheduleIndex = newControl.scheduleIndex;
    err = fresh->write(to, encodeRecord(h));
  }
  if (err == kOk) err = fresh->sync();
  if (fresh) {
    const int closeErr = fresh->close();
    if (err == kOk) err = closeErr;
  }
  return err;
}

// The new texts of the renumbered files, then the commit: the plan, written
// as a draft and renamed to KVT.PAK. Its rename is made durable by phase
// 1's directory sync, together with phase 1's renames: a cut before it
// leaves no KVT.PAK.
int commitPlan(Files& files, const Plan& plan, const std::vector<std::pair<std::string, std::string>>& rewrites) {
  int err = kOk;
  for (size_t i = 0; err == kOk && i < rewrites.size(); ++i) {
    err = writeWholeFile(files, copyName(rewrites[i].first), rewrites[i].second, Files::Mode::Create);
  }
  if (err == kOk) err = writeWholeFile(files, kPlanDraftName, planText(plan), Files::Mode::Create);
  if (err == kOk) err = files.renameUnsynced(kPlanDraftName, kPackPlanName);
  return err;
}

}  // namespace

bool finishPack(Files& files, Journal& journal, const Schedule& schedule) {
  if (!files.exists(kPackPlanName)) {
    // An uncommitted pack: its drafts go, the base is as it was.
    std::string failed;
    if (const int err = removeDrafts(files, schedule, failed)) journal.error(err, place::kPackPlan, {}, failed);
    return true;
  }
  std::unique_ptr<TextReader> in;
  int err = files.openText(kPackPlanName, in);
  if (err != kOk) {
    journal.error(err, place::kPackPlan, {}, kPackPlanName);
    return false;
  }
  const Plan plan = parsePlan(in->content());
  if (!plan.whole) {
    // Never committed whole (the draft is renamed only once synced): the
    // base is as before the pack.
    journal.error(kErrInvalidArgument, place::kPackPlan, {});
    std::string failed;
    if ((err = removeDrafts(files, schedule, failed)) != kOk) journal.error(err, place::kPackPlan, {}, failed);
    if ((err = removeIfThere(files, kPackPlanName)) != kOk) journal.error(err, place::kPackPlan, {}, kPackPlanName);
    return true;
  }
  err = applyPlan(files, plan);
  if (err != kOk) {
    journal.error(err, place::kPackApply, {});
    return false;
  }
  journal.log("Compattazione completata all'avvio:" + numberText(plan.newLast - 1) + " messaggi");
  return true;
}

PackOutcome packBase(const BaseNumbers& base, Screen& screen) {
  Files& files = base.files;
  Journal& journal = base.journal;
  PackOutcome out;
  if (files.exists(kPackPlanName) && !finishPack(files, journal, base.schedule)) return out;

  std::unique_ptr<RecordFile> index;
  ControlRecord control;
  if (!openClosedIndex(base, screen, index, control, out.screenUsed)) return out;
  Survey survey;
  if (!surveyIndex(files, journal, *index, control, survey)) return out;
  if (!survey.anyDeleted) {
    out.result = PackResult::NothingDeleted;
    return out;
  }
  Plan& plan = survey.plan;
  const Renumbering map{survey.newNumber};
  std::vector<std::pair<std::string, std::string>> rewrites;
  if (!renumberFiles(base, map, plan, rewrites)) return out;
  if (!clearTheWay(base, survey.strays)) return out;
  index->close();

  int err = writeNewIndex(files, control, survey);
  if (err == kOk) err = commitPlan(files, plan, rewrites);
  if (err != kOk) {
    journal.error(err, place::kPackPlan, {}, kPackPlanName);
    std::string failed;
    removeDrafts(files, base.schedule, failed);
    return out;
  }

  // From the commit on, the new numbers are the base's.
  renumberMemory(base.pending, base.reg, survey.newNumber);
  err = applyPlan(files, plan);
  if (err != kOk) {
    // The rest is done by the next finishPack.
    journal.error(err, place::kPackApply, {});
    return out;
  }
  journal.log("Archivio compattato:" + numberText(plan.newLast - 1) + " messaggi, ultimo numero" +
              numberText(plan.newLast));
  out.result = PackResult::Packed;
  return out;
}

}  // namespace kvt
