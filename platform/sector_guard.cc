#include "platform/sector_guard.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/errors.h"
#include "platform/file_names.h"

namespace kvt {
namespace {

constexpr size_t kRecord = RecordFile::kRecordSize;
constexpr int kPerSector = SectorGuardFiles::kRecordsPerSector;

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

std::string sideText(int sequence, int sector, const std::string& image) {
  return "KVTDWB " + std::to_string(sequence) + " " + std::to_string(sector) + " " +
         std::to_string(image.size() / kRecord) + " " + hexOf(fnv1a(image)) + "\r\n" + image;
}

// A decimal number of up to 7 digits at the front of text, taken off it.
bool takeNumber(std::string_view& text, char end, int& out) {
  size_t i = 0;
  out = 0;
  for (; i < text.size() && i < 7 && text[i] >= '0' && text[i] <= '9'; ++i) out = out * 10 + (text[i] - '0');
  if (i == 0 || i >= text.size() || text[i] != end) return false;
  text.remove_prefix(i + 1);
  return true;
}

// The sequence number, sector and image a side file holds; false when it
// is not whole.
bool imageOf(const std::string& side, int& sequence, int& sector, std::string& image) {
  std::string_view rest(side);
  if (rest.substr(0, 7) != "KVTDWB ") return false;
  rest.remove_prefix(7);
  int records = 0;
  if (!takeNumber(rest, ' ', sequence) || !takeNumber(rest, ' ', sector) || !takeNumber(rest, ' ', records)) {
    return false;
  }
  if (records < 1 || records > kPerSector || rest.size() != 18 + static_cast<size_t>(records) * kRecord) return false;
  if (rest.substr(16, 2) != "\r\n") return false;
  image = std::string(rest.substr(18));
  return rest.substr(0, 16) == hexOf(fnv1a(image));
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
  GuardedRecords(std::unique_ptr<RecordFile> inner, Files& files, std::string guarded,
                 const std::array<std::string, 2>& sides, SectorGuardFiles::Images& images)
      : inner_(std::move(inner)), files_(files), guarded_(std::move(guarded)), sides_(sides), images_(images) {}
  int read(int number, Record& out) override { return inner_->read(number, out); }

  int write(int number, const Record& data) override {
    if (number < 1) return inner_->write(number, data);
    const int sector = (number - 1) / kPerSector;
    // The side image of an unsynced write in another sector must not be
    // the one replaced: that write is made durable first.
    if (images_.pending && images_.sector != sector) {
      if (const int err = sync(); err != kOk) return err;
    }
    // The records of the sector the file holds, with this one written: the
    // image never makes the file longer than the write itself does.
    int64_t size = 0;
    if (const int err = files_.length(guarded_, size); err != kOk) return err;
    const int held = static_cast<int>((size + static_cast<int64_t>(kRecord) - 1) / static_cast<int64_t>(kRecord));
    const int first = sector * kPerSector + 1;
    const int last = std::min(std::max(held, number), first + kPerSector - 1);
    std::string image;
    for (int n = first; n <= last; ++n) {
      Record r{};
      if (n == number) {
        r = data;
      } else if (const int err = inner_->read(n, r); err != kOk) {
        return err;
      }
      image.append(reinterpret_cast<const char*>(r.data()), kRecord);
    }
    // The two side files take turns: while the new image is written, the
    // last one still covers the unsynced write before it.
    const int side = 1 - images_.last;
    if (const int err = writeSide(sides_[static_cast<size_t>(side)], sideText(++images_.sequence, sector, image));
        err != kOk) {
      // A full disk has no page for the image, yet the guarded file keeps
      // room for its own writes: written unprotected, as without the guard,
      // rather than not at all (the image as far as it went is not whole).
      if (err != kErrDiskFull) return err;
      files_.remove(sides_[static_cast<size_t>(side)]);
      return inner_->write(number, data);
    }
    images_.last = side;
    images_.pending = true;
    images_.sector = sector;
    return inner_->write(number, data);
  }

  int sync() override {
    const int err = inner_->sync();
    if (err != kOk || !images_.pending) return err;
    images_.pending = false;
    // Durable in place: the images are no longer needed. Left behind (a
    // cut), the newest is the sector as synced, applied again to no effect.
    int first = kOk;
    for (const std::string& side : sides_) {
      const int e = files_.exists(side) ? files_.remove(side) : kOk;
      if (first == kOk) first = e;
    }
    return first;
  }
  int close() override { return inner_->close(); }

 private:
  int writeSide(const std::string& name, const std::string& text) {
    std::unique_ptr<FileWriter> out;
    int err = files_.openWrite(name, Files::Mode::Create, out);
    if (err == kOk) err = out->write(text);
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
  const std::array<std::string, 2>& sides_;
  SectorGuardFiles::Images& images_;
};

}  // namespace

SectorGuardFiles::SectorGuardFiles(Files& inner, std::string guarded, std::string side, std::string otherSide)
    : inner_(inner), guarded_(std::move(guarded)), sides_{std::move(side), std::move(otherSide)} {}

int SectorGuardFiles::recover(bool& restored) {
  restored = false;
  // The newest whole image of the two.
  int best = -1;
  int bestSector = 0;
  std::string bestImage;
  for (const std::string& name : sides_) {
    if (!inner_.exists(name)) continue;
    std::string side;
    if (const int err = rawContent(inner_, name, side); err != kOk) return err;
    int sequence = 0;
    int sector = 0;
    std::string image;
    if (imageOf(side, sequence, sector, image) && sequence > best) {
      best = sequence;
      bestSector = sector;
      bestImage = std::move(image);
    }
  }
  int err = kOk;
  // A sector the file does not reach is no image of this file's (a genuine
  // one starts within the file: a write lengthens it by a record at most).
  int64_t size = 0;
  if (best >= 0 && inner_.exists(guarded_) && (err = inner_.length(guarded_, size)) != kOk) return err;
  if (best >= 0 && static_cast<int64_t>(bestSector) * kPerSector * static_cast<int64_t>(kRecord) > size) best = -1;
  if (best >= 0 && inner_.exists(guarded_)) {
    std::unique_ptr<RecordFile> records;
    err = inner_.openRecords(guarded_, records);
    for (size_t n = 0; err == kOk && n < bestImage.size() / kRecord; ++n) {
      RecordFile::Record r{};
      std::copy_n(bestImage.data() + n * kRecord, kRecord, reinterpret_cast<char*>(r.data()));
      err = records->write(bestSector * kPerSector + static_cast<int>(n) + 1, r);
    }
    if (err == kOk) err = records->sync();
    if (records) {
      const int closeErr = records->close();
      if (err == kOk) err = closeErr;
    }
    if (err != kOk) return err;
    restored = true;
  }
  for (const std::string& name : sides_) {
    if (inner_.exists(name) && (err = inner_.remove(name)) != kOk) return err;
  }
  return kOk;
}

int SectorGuardFiles::openText(std::string_view name, std::unique_ptr<TextReader>& out) { return inner_.openText(name, out); }
int SectorGuardFiles::openWrite(std::string_view name, Mode mode, std::unique_ptr<FileWriter>& out) {
  return inner_.openWrite(name, mode, out);
}
int SectorGuardFiles::openRecords(std::string_view name, std::unique_ptr<RecordFile>& out) {
  const int err = inner_.openRecords(name, out);
  if (err != kOk || !sameFileName(name, guarded_)) return err;
  out = std::make_unique<GuardedRecords>(std::move(out), inner_, guarded_, sides_, images_);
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
