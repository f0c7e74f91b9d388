#include "platform/sector_guard.h"

#include <algorithm>
#include <cstdint>

#include "platform/errors.h"
#include "platform/file_names.h"

namespace kvt {
namespace {

constexpr size_t kRecord = RecordFile::kRecordSize;
constexpr size_t kHeaderSize = 27;  // "KVTDWB n " + 16 hex digits + CR LF

uint64_t fnv1a(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::string hexOf(uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = kDigits[v & 15];
  return out;
}

std::string sideText(const std::string& image) {
  const char records = static_cast<char>('0' + image.size() / kRecord);
  return std::string("KVTDWB ") + records + " " + hexOf(fnv1a(image)) + "\r\n" + image;
}

// The image a side file holds; false when it is not whole.
bool imageOf(const std::string& side, std::string& image) {
  if (side.size() < kHeaderSize || side.compare(0, 7, "KVTDWB ") != 0) return false;
  const int n = side[7] - '0';
  if (n < 1 || n > SectorGuardFiles::kGuardedRecords || side[8] != ' ') return false;
  if (side.size() != kHeaderSize + static_cast<size_t>(n) * kRecord) return false;
  image = side.substr(kHeaderSize);
  return side.compare(9, 16, hexOf(fnv1a(image))) == 0 && side.compare(25, 2, "\r\n") == 0;
}

// Every byte of a file, NULs and Ctrl-Z included.
int rawContent(Files& files, std::string_view name, std::string& out) {
  out.clear();
  int64_t size = 0;
  int err = files.length(name, size);
  if (err != kOk || size <= 0) return err;
  std::unique_ptr<RecordFile> records;
  if ((err = files.openRecords(name, records)) != kOk) return err;
  RecordFile::Record r{};
  for (int n = 1; err == kOk && static_cast<int64_t>(out.size()) < size; ++n) {
    if ((err = records->read(n, r)) != kOk) break;
    const size_t want = std::min(kRecord, static_cast<size_t>(size) - out.size());
    out.append(reinterpret_cast<const char*>(r.data()), want);
  }
  const int closeErr = records->close();
  return err != kOk ? err : closeErr;
}

class GuardedRecords : public RecordFile {
 public:
  GuardedRecords(std::unique_ptr<RecordFile> inner, Files& files, std::string guarded, std::string side)
      : inner_(std::move(inner)), files_(files), guarded_(std::move(guarded)), side_(std::move(side)) {}
  int read(int number, Record& out) override { return inner_->read(number, out); }

  int write(int number, const Record& data) override {
    if (number < 1 || number > SectorGuardFiles::kGuardedRecords) return inner_->write(number, data);
    // The records of the sector the file holds, with this one written: the
    // image never makes the file longer than the write itself does.
    int64_t size = 0;
    if (const int err = files_.length(guarded_, size); err != kOk) return err;
    const int held = static_cast<int>((size + static_cast<int64_t>(kRecord) - 1) / static_cast<int64_t>(kRecord));
    const int records = std::min(std::max(held, number), SectorGuardFiles::kGuardedRecords);
    std::string image;
    for (int n = 1; n <= records; ++n) {
      Record r{};
      if (n == number) {
        r = data;
      } else if (const int err = inner_->read(n, r); err != kOk) {
        return err;
      }
      image.append(reinterpret_cast<const char*>(r.data()), kRecord);
    }
    if (const int err = writeSide(image); err != kOk) return err;
    pending_ = true;
    return inner_->write(number, data);
  }

  int sync() override {
    const int err = inner_->sync();
    if (err != kOk || !pending_) return err;
    pending_ = false;
    // Durable in place: the image is no longer needed. Left behind (a cut),
    // it is the sector as synced, applied again at start-up to no effect.
    return files_.exists(side_) ? files_.remove(side_) : kOk;
  }
  int close() override { return inner_->close(); }

 private:
  int writeSide(const std::string& image) {
    std::unique_ptr<FileWriter> out;
    int err = files_.openWrite(side_, Files::Mode::Create, out);
    if (err == kOk) err = out->write(sideText(image));
    if (err == kOk) err = out->sync();
    if (out) {
      const int closeErr = out->close();
      if (err == kOk) err = closeErr;
    }
    return err;
  }

  std::unique_ptr<RecordFile> inner_;
  Files& files_;
  std::string guarded_;
  std::string side_;
  bool pending_ = false;
};

}  // namespace

SectorGuardFiles::SectorGuardFiles(Files& inner, std::string guarded, std::string side)
    : inner_(inner), guarded_(std::move(guarded)), side_(std::move(side)) {}

int SectorGuardFiles::recover(bool& restored) {
  restored = false;
  if (!inner_.exists(side_)) return kOk;
  std::string side;
  int err = rawContent(inner_, side_, side);
  if (err != kOk) return err;
  std::string image;
  if (imageOf(side, image) && inner_.exists(guarded_)) {
    std::unique_ptr<RecordFile> records;
    err = inner_.openRecords(guarded_, records);
    for (size_t n = 0; err == kOk && n < image.size() / kRecord; ++n) {
      RecordFile::Record r{};
      std::copy_n(image.data() + n * kRecord, kRecord, reinterpret_cast<char*>(r.data()));
      err = records->write(static_cast<int>(n) + 1, r);
    }
    if (err == kOk) err = records->sync();
    if (records) {
      const int closeErr = records->close();
      if (err == kOk) err = closeErr;
    }
    if (err != kOk) return err;
    restored = true;
  }
  return inner_.remove(side_);
}

int SectorGuardFiles::openText(std::string_view name, std::unique_ptr<TextReader>& out) { return inner_.openText(name, out); }
int SectorGuardFiles::openWrite(std::string_view name, Mode mode, std::unique_ptr<FileWriter>& out) {
  return inner_.openWrite(name, mode, out);
}
int SectorGuardFiles::openRecords(std::string_view name, std::unique_ptr<RecordFile>& out) {
  const int err = inner_.openRecords(name, out);
  if (err != kOk || !sameFileName(name, guarded_)) return err;
  out = std::make_unique<GuardedRecords>(std::move(out), inner_, guarded_, side_);
  return kOk;
}
bool SectorGuardFiles::exists(std::string_view name) { return inner_.exists(name); }
int SectorGuardFiles::listNames(std::vector<std::string>& out) { return inner_.listNames(out); }
int SectorGuardFiles::length(std::string_view name, int64_t& bytes) { return inner_.length(name, bytes); }
int SectorGuardFiles::remove(std::string_view name) { return inner_.remove(name); }
int SectorGuardFiles::rename(std::string_view from, std::string_view to) { return inner_.rename(from, to); }
int SectorGuardFiles::renameUnsynced(std::string_view from, std::string_view to) { return inner_.renameUnsynced(from, to); }
int SectorGuardFiles::syncDirectory() { return inner_.syncDirectory(); }
int SectorGuardFiles::appendThrough(std::string_view name, std::string_view bytes, AppendGate* gate) {
  return inner_.appendThrough(name, bytes, gate);
}

}  // namespace kvt
