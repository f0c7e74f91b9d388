/*
 * Plays a power cut on another set of files. Calls go through to the inner files, and successful
 * changes are mirrored in a State that holds each file's bytes and the directory twice: as they
 * are now and as of the last sync. cut() then rewrites the inner files from the synced side,
 * adjusted by the chosen treatment of unsynced data. Writers and record files share the State and
 * their file's Inode with the wrapper, so all of them draw on one count of steps. A call that
 * changes a name must track it before the inner files change, because tracking reads the old
 * bytes.
 */
#include "platform/power_cut_files.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/errors.h"
#include "platform/file_names.h"

namespace kvt {
namespace {

// The unit in which survivor() lets an unsynced tail land or garbles an overwrite.
constexpr size_t kSector = 512;

}  // namespace

// Bytes and names are synced separately. The live and durable directories point to the same
// Inodes, so syncing a file changes what its durable entry will give back, while a file whose
// entry is not durable is lost however well its bytes were synced. The inner files are held by
// reference and must outlive this.
struct PowerCutFiles::State {
  // One file's bytes, live and as of its last sync (none: never synced).
  struct Inode {
    std::string live;
    std::optional<std::string> synced;
    // The last write since the sync: where and what.
    std::optional<std::pair<size_t, std::string>> lastWrite;
    // Keeps only the latest write, as a copy. An appending caller must call this before it extends
    // live, whose size is the write's position.
    void wrote(size_t at, std::string_view bytes) { lastWrite.emplace(at, std::string(bytes)); }
    void sync() {
      synced = live;
      lastWrite.reset();
    }
  };
  // The map's key is the normal form for lookups; this spelling is the one cut() uses to write the
  // file back.
  struct Entry {
    std::string name;  // as the program gave it
    std::shared_ptr<Inode> inode;
  };
  using Directory = std::map<std::string, Entry>;  // by normal name

  Files& inner;
  NeverSynced neverSynced;
  Unsynced unsynced;
  Directory live;
  Directory durable;
  // The live directory after each change since its last sync, in order.
  std::vector<Directory> unsyncedDirs;
  // Copies the whole map, so unsyncedDirs[k - 1] is the directory after k changes. The copies
  // share the Inodes: names are frozen, bytes are not.
  void dirChanged() { unsyncedDirs.push_back(live); }
  void dirSynced() {
    durable = live;
    unsyncedDirs.clear();
  }
  // A removed or renamed name stays in here, so cut() still visits it and can bring its file back.
  // Names not in here are left alone by cut().
  std::set<std::string> touched;  // normal names whose state is kept here
  // How many directory changes since the last sync survive under DirectoryPrefix; negative means
  // all but the last.
  int keptEntries = -1;
  // Steps still allowed; -1 is no limit, 0 refuses the next one.
  int stepsLeft = -1;
  int steps = 0;
  int refused = 0;
  bool gone = false;

  State(Files& f, NeverSynced n, Unsynced u) : inner(f), neverSynced(n), unsynced(u) {}

  // Called before the inner files are touched, so a refused step changes nothing there. After
  // cutAfter(2) two steps pass and the third gets kErrDeviceIo. A step is used up even if the
  // inner call then fails.
  int step() {
    if (gone || stepsLeft == 0) {
      ++refused;
      return kErrDeviceIo;
    }
    if (stepsLeft > 0) --stepsLeft;
    ++steps;
    return kOk;
  }

  // The file's bytes as the inner files hold them, whatever they are.
  std::string rawContent(std::string_view name) {
    int64_t size = 0;
    if (inner.length(name, size) != kOk || size <= 0) return {};
    std::unique_ptr<RecordFile> records;
    if (inner.openRecords(name, records) != kOk) return {};
    std::string out;
    out.reserve(static_cast<size_t>(size));
    RecordFile::Record r{};
    // Record numbers start at 1, and the last record is trimmed to the file's length: 300 bytes
    // come as 128, 128 and 44. A failed read ends the loop and leaves the bytes read so far.
    for (int n = 1; static_cast<int64_t>(out.size()) < size; ++n) {
      if (records->read(n, r) != kOk) break;
      const size_t want = std::min(RecordFile::kRecordSize, static_cast<size_t>(size) - out.size());
      out.append(reinterpret_cast<const char*>(r.data()), want);
    }
    records->close();
    return out;
  }

  // Starts keeping the state of a name: a file already there counts as
  // synced, in the synced directory.
  void track(std::string_view name) {
    const std::string n = normalFileName(name);
    // Only the first call for a name does anything. A later one would take unsynced bytes for
    // synced ones.
    if (!touched.insert(n).second) return;
    // A name without a file is only remembered; entryFor() adds it once the inner files have made
    // it.
    if (!inner.exists(name)) return;
    auto inode = std::make_shared<Inode>();
    inode->live = rawContent(name);
    inode->synced = inode->live;
    live[n] = Entry{std::string(withoutTrailingBlanks(name)), inode};
    durable[n] = live[n];
    // It was there all along, in every state the directory passed through.
    for (Directory& d : unsyncedDirs) d[n] = live[n];
  }

  // The entry a name has now; a new empty file when the inner files made
  // one that the state does not hold yet.
  std::shared_ptr<Inode> entryFor(std::string_view name) {
    const std::string n = normalFileName(name);
    auto it = live.find(n);
    if (it != live.end()) return it->second.inode;
    // The new Inode has no synced bytes and its entry is an unsynced directory change, so both
    // need a sync to outlast the cut.
    auto inode = std::make_shared<Inode>();
    live[n] = Entry{std::string(withoutTrailingBlanks(name)), inode};
    dirChanged();
    return inode;
  }

  // What the disk holds of a file after the cut; none: the file is gone.
  std::optional<std::string> survivor(const Inode& inode) const {
    // Decided before the treatments below, so under Absent not even a torn tail or a last write
    // saves a file that was never synced.
    if (!inode.synced && neverSynced == NeverSynced::Absent) return std::nullopt;
    std::string kept = inode.synced.value_or(std::string());
    // Applies only when live merely extends the synced bytes. With 100 synced and 1300 live, two
    // whole sectors land and 1024 bytes are kept; with 500 live no whole sector is there and the
    // 100 stay.
    if (unsynced == Unsynced::TornTail && inode.live.size() > kept.size() && inode.live.compare(0, kept.size(), kept) == 0) {
      const size_t whole = inode.live.size() / kSector * kSector;
      if (whole > kept.size()) kept = inode.live.substr(0, whole);
    }
    if (unsynced == Unsynced::LastWriteLands && inode.lastWrite) {
      const auto& [at, bytes] = *inode.lastWrite;
      // Earlier unsynced writes are lost even though the last one lands, which leaves a hole of
      // zeros. With 100 bytes synced, then appends of 50 and 20, the last is at 150: the result
      // has 170 bytes, and 100 to 149 are zero.
      if (kept.size() < at + bytes.size()) kept.resize(at + bytes.size(), '\0');
      kept.replace(at, bytes.size(), bytes);
    }
    if (unsynced == Unsynced::GarbageSector && inode.lastWrite && !inode.lastWrite->second.empty()) {
      const auto& [at, bytes] = *inode.lastWrite;
      // An overwrite garbles its whole sectors, neighbours included; an
      // append leaves the synced bytes before it as they were.
      const size_t from = at < kept.size() ? at / kSector * kSector : kept.size();
      // Rounds up to a sector but not past the end of the file. With 1024 bytes kept, a write of
      // 128 at 640 garbles 512 to 1023. With 700 kept, an append of 100 garbles 700 to 799 only.
      const size_t to = std::min((at + bytes.size() + kSector - 1) / kSector * kSector,
                                 std::max(kept.size(), at + bytes.size()));
      if (kept.size() < to) kept.resize(to, '\0');
      // The bytes depend only on their position, so the same run leaves the same garbage.
      for (size_t i = from; i < to; ++i) kept[i] = static_cast<char>(0xA5 ^ (i * 37));
    }
    return kept;
  }
};

namespace {

// Holds the Inode itself, not a name, so its writes keep going to the same file after a rename or
// removal. The mirror changes only when the inner writer reports success.
class CutWriter : public FileWriter {
 public:
  CutWriter(std::unique_ptr<FileWriter> inner, std::shared_ptr<PowerCutFiles::State::Inode> inode,
            std::shared_ptr<PowerCutFiles::State> state, bool created)
      : inner_(std::move(inner)), inode_(std::move(inode)), state_(std::move(state)), syncsDirectory_(created) {}
  int write(std::string_view bytes) override {
    if (const int err = state_->step()) return err;
    const int err = inner_->write(bytes);
    if (err == kOk) {
      inode_->wrote(inode_->live.size(), bytes);
      inode_->live.append(bytes);
    }
    return err;
  }
  int sync() override {
    if (const int err = state_->step()) return err;
    const int err = inner_->sync();
    if (err != kOk) return err;
    inode_->sync();
    // The first successful sync of a writer that made its file also makes the directory durable.
    // That takes in all directory changes so far, other files' included.
    if (syncsDirectory_) {
      state_->dirSynced();
      syncsDirectory_ = false;
    }
    return kOk;
  }
  // Takes no step and syncs nothing: bytes written but not synced stay at risk after a close.
  int close() override { return inner_->close(); }

 private:
  std::unique_ptr<FileWriter> inner_;
  std::shared_ptr<PowerCutFiles::State::Inode> inode_;
  std::shared_ptr<PowerCutFiles::State> state_;
  bool syncsDirectory_;
};

class CutRecords : public RecordFile {
 public:
  CutRecords(std::unique_ptr<RecordFile> inner, std::shared_ptr<PowerCutFiles::State::Inode> inode,
             std::shared_ptr<PowerCutFiles::State> state)
      : inner_(std::move(inner)), inode_(std::move(inode)), state_(std::move(state)) {}
  // Reading changes nothing, so it takes no step and is not refused after the cut.
  int read(int number, Record& out) override { return inner_->read(number, out); }
  int write(int number, const Record& data) override {
    if (const int err = state_->step()) return err;
    const int err = inner_->write(number, data);
    // The mirror has no place for a number below 1, and the offset below would wrap round.
    if (err != kOk || number < 1) return err;
    const size_t at = static_cast<size_t>(number - 1) * kRecordSize;
    std::string& bytes = inode_->live;
    // A write past the end fills the gap with zeros: record 3 goes at 256, so in an empty file it
    // gives 384 bytes, the first 256 of them zero.
    if (bytes.size() < at + kRecordSize) bytes.resize(at + kRecordSize, '\0');
    bytes.replace(at, kRecordSize, reinterpret_cast<const char*>(data.data()), kRecordSize);
    inode_->wrote(at, std::string_view(reinterpret_cast<const char*>(data.data()), kRecordSize));
    return kOk;
  }
  // Syncs the bytes only. Unlike a writer's first sync, it leaves the entry of a newly made file
  // unsynced.
  int sync() override {
    if (const int err = state_->step()) return err;
    const int err = inner_->sync();
    if (err == kOk) inode_->sync();
    return err;
  }
  int close() override { return inner_->close(); }

 private:
  std::unique_ptr<RecordFile> inner_;
  std::shared_ptr<PowerCutFiles::State::Inode> inode_;
  std::shared_ptr<PowerCutFiles::State> state_;
};

}  // namespace

PowerCutFiles::PowerCutFiles(Files& inner, NeverSynced neverSynced, Unsynced unsynced)
    : inner_(inner), state_(std::make_shared<State>(inner, neverSynced, unsynced)) {}
PowerCutFiles::~PowerCutFiles() = default;

void PowerCutFiles::cutAfter(int steps) { state_->stepsLeft = steps < 0 ? -1 : steps; }
int PowerCutFiles::changingSteps() const { return state_->steps; }
void PowerCutFiles::keepUnsyncedEntries(int entries) { state_->keptEntries = entries; }
int PowerCutFiles::refusedSteps() const { return state_->refused; }

// Puts the inner files into the state the disk would hold, and returns the first error met while
// going on with the other names.
int PowerCutFiles::cut() {
  State& s = *state_;
  // Set first and not cleared below, so writers and record files still open are refused from here
  // on.
  s.gone = true;
  int first = kOk;
  auto note = [&first](int err) {
    if (first == kOk) first = err;
  };
  // The directory as the disk kept it: with DirectoryPrefix, every entry
  // made since its last sync but the last one.
  if (s.unsynced == Unsynced::DirectoryPrefix && !s.unsyncedDirs.empty()) {
    const size_t made = s.unsyncedDirs.size();
    // With three changes since the sync and no number set, two are kept and unsyncedDirs[1]
    // becomes durable. With a single change none is kept and the last synced directory stands.
    const size_t kept = s.keptEntries < 0 ? made - 1 : std::min(made, static_cast<size_t>(s.keptEntries));
    if (kept > 0) s.durable = s.unsyncedDirs[kept - 1];
  }
  for (const std::string& n : s.touched) {
    const auto kept = s.durable.find(n);
    const auto now = s.live.find(n);
    const std::string& name = kept != s.durable.end() ? kept->second.name : now != s.live.end() ? now->second.name : n;
    // Removed even when it is written again below: a name that is not durable, or whose bytes did
    // not survive, has to be gone.
    if (s.inner.exists(name)) note(s.inner.remove(name));
    if (kept == s.durable.end()) continue;
    const std::optional<std::string> bytes = s.survivor(*kept->second.inode);
    if (!bytes) continue;
    std::unique_ptr<FileWriter> out;
    int err = s.inner.openWrite(name, Mode::Create, out);
    if (err == kOk) err = out->write(*bytes);
    if (err == kOk) err = out->sync();
    // Closed after a failed write or sync too; the close's own error counts only if there was none
    // before it.
    if (out) {
      const int closeErr = out->close();
      if (err == kOk) err = closeErr;
    }
    note(err);
  }
  s.live.clear();
  s.durable.clear();
  s.unsyncedDirs.clear();
  s.touched.clear();
  return first;
}

int PowerCutFiles::openText(std::string_view name, std::unique_ptr<TextReader>& out) { return inner_.openText(name, out); }

int PowerCutFiles::openWrite(std::string_view name, Mode mode, std::unique_ptr<FileWriter>& out) {
  out.reset();
  if (const int err = state_->step()) return err;
  state_->track(name);
  // Has to be asked after track(), which enters a file already there, and before entryFor(), which
  // would enter a new one.
  const bool existed = state_->live.count(normalFileName(name)) != 0;
  std::unique_ptr<FileWriter> inner;
  const int err = inner_.openWrite(name, mode, inner);
  if (err != kOk) return err;
  auto inode = state_->entryFor(name);
  if (mode == Mode::Create) {
    // Only the live bytes go. The synced ones stay, so a cut before the next sync brings the old
    // content back unless truncation is set to land.
    inode->live.clear();
    // The truncation reached the disk, none of what follows it yet.
    if (state_->unsynced == Unsynced::TruncateLands && inode->synced) {
      inode->synced = std::string();
      inode->lastWrite.reset();
    }
  }
  out = std::make_unique<CutWriter>(std::move(inner), std::move(inode), state_, !existed);
  return kOk;
}

int PowerCutFiles::openRecords(std::string_view name, std::unique_ptr<RecordFile>& out) {
  out.reset();
  // Making the file is a change like any other.
  if (!inner_.exists(name)) {
    if (const int err = state_->step()) return err;
  }
  state_->track(name);
  std::unique_ptr<RecordFile> inner;
  const int err = inner_.openRecords(name, inner);
  if (err != kOk) return err;
  out = std::make_unique<CutRecords>(std::move(inner), state_->entryFor(name), state_);
  return kOk;
}

bool PowerCutFiles::exists(std::string_view name) { return inner_.exists(name); }
int PowerCutFiles::listNames(std::vector<std::string>& out) { return inner_.listNames(out); }
int PowerCutFiles::length(std::string_view name, int64_t& bytes) { return inner_.length(name, bytes); }

int PowerCutFiles::remove(std::string_view name) {
  if (const int err = state_->step()) return err;
  state_->track(name);
  const int err = inner_.remove(name);
  // Only the live entry goes. The durable one still holds the Inode, so a cut before the directory
  // is synced restores the file.
  if (err == kOk && state_->live.erase(normalFileName(name)) != 0) state_->dirChanged();
  return err;
}

int PowerCutFiles::moveEntry(std::string_view from, std::string_view to, bool syncDir) {
  if (const int err = state_->step()) return err;
  state_->track(from);
  // The target's old bytes must be read before the rename replaces them, since a cut may have to
  // give them back.
  state_->track(to);
  const int err = syncDir ? inner_.rename(from, to) : inner_.renameUnsynced(from, to);
  if (err != kOk) return err;
  State& s = *state_;
  const std::string f = normalFileName(from);
  const std::string t = normalFileName(to);
  auto it = s.live.find(f);
  if (it != s.live.end()) {
    // Built before the erase, which ends the life of the entry it points to. The Inode moves with
    // the name, so bytes synced under the old name count under the new one.
    State::Entry moved{std::string(withoutTrailingBlanks(to)), it->second.inode};
    s.live.erase(it);
    s.live[t] = std::move(moved);
    s.dirChanged();
  }
  // Makes earlier unsynced directory changes durable as well. Without it a cut can return both
  // names to what they were before the move.
  if (syncDir) s.dirSynced();
  return kOk;
}

int PowerCutFiles::rename(std::string_view from, std::string_view to) { return moveEntry(from, to, true); }
int PowerCutFiles::renameUnsynced(std::string_view from, std::string_view to) { return moveEntry(from, to, false); }

int PowerCutFiles::syncDirectory() {
  if (const int err = state_->step()) return err;
  const int err = inner_.syncDirectory();
  // Names only: a file whose bytes were never synced gains a durable entry but no synced content.
  if (err == kOk) state_->dirSynced();
  return err;
}

int PowerCutFiles::appendThrough(std::string_view name, std::string_view bytes, AppendGate* gate) {
  if (const int err = state_->step()) return err;
  state_->track(name);
  const int err = inner_.appendThrough(name, bytes, gate);
  if (err == kOk) {
    // Recorded as written, not as synced, so these bytes are subject to the treatment of unsynced
    // data.
    const auto inode = state_->entryFor(name);
    inode->wrote(inode->live.size(), bytes);
    inode->live.append(bytes);
  } else if (state_->live.count(normalFileName(name)) == 0 && inner_.exists(name)) {
    state_->entryFor(name);  // made, then the write failed
  }
  return err;
}

}  // namespace kvt
