#include "platform/faulty_files.h"

#include <vector>

#include "platform/errors.h"
#include "platform/file_names.h"

namespace kvt {

struct FaultyFiles::Rules {
  struct Rule {
    Op op;
    std::string name;  // normal form, or "*"
    int err;
    int remaining;  // kAlways or a count
  };
  std::vector<Rule> rules;
  int64_t room = -1;  // bytes left on the disk, -1 = no limit
  int64_t written = 0;
  int fired = 0;
  int stepsLeft = -1;  // changing steps before the cut, -1 = no cut
  int steps = 0;

  // One changing step; 57 once the process has been cut off.
  int step() {
    if (stepsLeft == 0) return kErrDeviceIo;
    if (stepsLeft > 0) --stepsLeft;
    ++steps;
    return kOk;
  }

  int check(Op op, std::string_view name) {
    // Most stations under test have no rules: nothing to match, and no
    // name to put in its normal form for every call.
    if (rules.empty()) return kOk;
    const std::string_view n = withoutTrailingBlanks(name);
    for (Rule& r : rules) {
      if (r.op != op || r.remaining == 0) continue;
      // r.name is in normal form already: comparing without regard to case
      // is comparing with n in normal form.
      if (r.name != "*" && !sameFileName(r.name, n)) continue;
      if (r.remaining > 0) --r.remaining;
      ++fired;
      return r.err;
    }
    return kOk;
  }

  // Takes room for a write of size bytes; 61 when it does not fit.
  int reserve(size_t size) {
    if (room < 0) return kOk;
    if (static_cast<int64_t>(size) > room) {
      room = 0;  // a disk that filled up stays full
      return kErrDiskFull;
    }
    room -= static_cast<int64_t>(size);
    return kOk;
  }

  // A changing step of op on name: the cut first, then the rules.
  int change(Op op, std::string_view name) {
    if (const int err = step()) return err;
    return check(op, name);
  }

  // A write of size bytes to name: a changing step that needs room.
  int beforeWrite(std::string_view name, size_t size) {
    if (const int err = change(Op::Write, name)) return err;
    return reserve(size);
  }
};

namespace {

// What a writer and a record file handed out share: the file's name, the
// rules, the sync and close passed through.
template <class Handle>
class FaultyHandle : public Handle {
 public:
  FaultyHandle(std::unique_ptr<Handle> inner, std::string name, std::shared_ptr<FaultyFiles::Rules> rules)
      : inner_(std::move(inner)), name_(std::move(name)), rules_(std::move(rules)) {}
  int sync() override {
    if (const int err = rules_->change(FaultyFiles::Op::Sync, name_)) return err;
    return inner_->sync();
  }
  int close() override { return inner_->close(); }

 protected:
  // A write of size bytes: refused by the rules, or passed on through inner.
  template <class Write>
  int passWrite(size_t size, Write inner) {
    if (const int err = rules_->beforeWrite(name_, size)) return err;
    const int err = inner();
    if (err == kOk) rules_->written += static_cast<int64_t>(size);
    return err;
  }

  std::unique_ptr<Handle> inner_;
  std::string name_;
  std::shared_ptr<FaultyFiles::Rules> rules_;
};

class FaultyWriter : public FaultyHandle<FileWriter> {
 public:
  using FaultyHandle::FaultyHandle;
  int write(std::string_view bytes) override {
    return passWrite(bytes.size(), [&] { return inner_->write(bytes); });
  }
};

class FaultyRecords : public FaultyHandle<RecordFile> {
 public:
  using FaultyHandle::FaultyHandle;
  int read(int number, Record& out) override {
    if (const int err = rules_->check(FaultyFiles::Op::Read, name_)) {
      out.fill(0);
      return err;
    }
    return inner_->read(number, out);
  }
  int write(int number, const Record& data) override {
    return passWrite(kRecordSize, [&] { return inner_->write(number, data); });
  }
};

// The write side of an append, in the order a FaultyWriter over the inner
// writer would see it: an outer decorator's gate first, then these rules;
// the bytes counted here first, then by the outer one.
class FaultyGate : public AppendGate {
 public:
  FaultyGate(FaultyFiles::Rules& rules, std::string_view name, AppendGate* outer) : rules_(rules), name_(name), outer_(outer) {}
  int beforeWrite(size_t bytes) override {
    if (outer_ != nullptr) {
      if (const int err = outer_->beforeWrite(bytes)) return err;
    }
    return rules_.beforeWrite(name_, bytes);
  }
  void wrote(size_t bytes) override {
    rules_.written += static_cast<int64_t>(bytes);
    if (outer_ != nullptr) outer_->wrote(bytes);
  }

 private:
  FaultyFiles::Rules& rules_;
  std::string_view name_;
  AppendGate* outer_;
};

}  // namespace

FaultyFiles::FaultyFiles(Files& inner) : inner_(inner), rules_(std::make_shared<Rules>()) {}
FaultyFiles::~FaultyFiles() = default;

void FaultyFiles::fail(Op op, std::string_view name, int err, int times) {
  const std::string n = name == "*" ? std::string("*") : normalFileName(name);
  rules_->rules.push_back(Rules::Rule{op, n, err, times < 0 ? kAlways : times});
}

void FaultyFiles::diskFullAfter(int64_t bytes) { rules_->room = bytes < 0 ? -1 : bytes; }
void FaultyFiles::crashAfter(int steps) { rules_->stepsLeft = steps < 0 ? -1 : steps; }
int FaultyFiles::changingSteps() const { return rules_->steps; }
int64_t FaultyFiles::bytesWritten() const { return rules_->written; }
int FaultyFiles::failures() const { return rules_->fired; }

void FaultyFiles::heal() {
  rules_->rules.clear();
  rules_->room = -1;
  rules_->stepsLeft = -1;
}

int FaultyFiles::openText(std::string_view name, std::unique_ptr<TextReader>& out) {
  out.reset();
  if (const int err = rules_->check(Op::OpenText, name)) return err;
  return inner_.openText(name, out);
}

int FaultyFiles::openWrite(std::string_view name, Mode mode, std::unique_ptr<FileWriter>& out) {
  out.reset();
  if (const int err = rules_->change(mode == Mode::Create ? Op::Create : Op::Append, name)) return err;
  std::unique_ptr<FileWriter> inner;
  const int err = inner_.openWrite(name, mode, inner);
  if (err != kOk) return err;
  out = std::make_unique<FaultyWriter>(std::move(inner), std::string(name), rules_);
  return kOk;
}

int FaultyFiles::appendThrough(std::string_view name, std::string_view bytes, AppendGate* gate) {
  if (const int err = rules_->change(Op::Append, name)) return err;
  FaultyGate mine(*rules_, name, gate);
  return inner_.appendThrough(name, bytes, &mine);
}

int FaultyFiles::openRecords(std::string_view name, std::unique_ptr<RecordFile>& out) {
  out.reset();
  if (const int err = rules_->check(Op::OpenRecords, name)) return err;
  std::unique_ptr<RecordFile> inner;
  const int err = inner_.openRecords(name, inner);
  if (err != kOk) return err;
  out = std::make_unique<FaultyRecords>(std::move(inner), std::string(name), rules_);
  return kOk;
}

bool FaultyFiles::exists(std::string_view name) { return inner_.exists(name); }
int FaultyFiles::listNames(std::vector<std::string>& out) { return inner_.listNames(out); }

int FaultyFiles::length(std::string_view name, int64_t& bytes) {
  bytes = 0;
  if (const int err = rules_->check(Op::Length, name)) return err;
  return inner_.length(name, bytes);
}

int FaultyFiles::remove(std::string_view name) {
  if (const int err = rules_->change(Op::Remove, name)) return err;
  return inner_.remove(name);
}

int FaultyFiles::rename(std::string_view from, std::string_view to) {
  if (const int err = rules_->change(Op::Rename, from)) return err;
  return inner_.rename(from, to);
}

int FaultyFiles::renameUnsynced(std::string_view from, std::string_view to) {
  if (const int err = rules_->change(Op::Rename, from)) return err;
  return inner_.renameUnsynced(from, to);
}

int FaultyFiles::syncDirectory() {
  if (const int err = rules_->change(Op::SyncDirectory, "*")) return err;
  return inner_.syncDirectory();
}

}  // namespace kvt
