#include "platform/sector_guard.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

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

constexpr std::string_view kMagic = "KVTDWB2 ";
constexpr std::string_view kOldMagic = "KVTDWB ";
// A side file's size once made: the header and the largest image.
constexpr int kSideRecords = 1 + kPerSector;

RecordFile::Record headerRecord(std::string_view text) {
  RecordFile::Record r{};
  r.fill(' ');
  std::copy_n(text.data(), std::min(text.size(), kRecord - 2), r.data());
  r[kRecord - 2] = '\r';
  r[kRecord - 1] = '\n';
  return r;
}

std::string fieldsOf(int sequence, int sector, size_t records) {
  return std::to_string(sequence) + " " + std::to_string(sector) + " " + std::to_string(records) + " ";
}

// The header of a whole image: its fields and the hash of them and the image.
RecordFile::Record imageHeader(int sequence, int sector, const std::string& image) {
  const std::string fields = fieldsOf(sequence, sector, image.size() / kRecord);
  return headerRecord(std::string(kMagic) + fields + hexOf(fnv1a(fields + image)));
}

const RecordFile::Record& voidHeader() {
  static const RecordFile::Record kVoid = headerRecord(std::string(kMagic) + "void");
  return kVoid;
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

bool takeFields(std::string_view& rest, int& sequence, int& sector, int& records) {
  return takeNumber(rest, ' ', sequence) && takeNumber(rest, ' ', sector) && takeNumber(rest, ' ', records) &&
         records >= 1 && records <= kPerSector;
}

// The sequence number, sector and image a side file holds; false when it
// holds no whole image (void, torn, or anything else).
bool imageOf(const std::string& side, int& sequence, int& sector, std::string& image) {
  std::string_view rest(side);
  int records = 0;
  if (rest.substr(0, kMagic.size()) == kMagic) {
    if (rest.size() < kRecord) return false;
    std::string_view header = rest.substr(kMagic.size(), kRecord - kMagic.size());
    if (header.substr(header.size() - 2) != "\r\n") return false;
    const std::string_view afterMagic = header;
    if (!takeFields(header, sequence, sector, records) || sequence < 1) return false;
    const std::string_view fields = afterMagic.substr(0, afterMagic.size() - header.size());
    if (header.size() < 18 || header.substr(16).find_first_not_of(' ') != header.size() - 18) return false;
    if (rest.size() < (1 + static_cast<size_t>(records)) * kRecord) return false;
    image = std::string(rest.substr(kRecord, static_cast<size_t>(records) * kRecord));
    return header.substr(0, 16) == hexOf(fnv1a(std::string(fields) + image));
  }
  // The earlier form: a new file of exactly the header line and the image.
  if (rest.substr(0, kOldMagic.size()) != kOldMagic) return false;
  rest.remove_prefix(kOldMagic.size());
  if (!takeFields(rest, sequence, sector, records)) return false;
  if (rest.size() != 18 + static_cast<size_t>(records) * kRecord) return false;
  if (rest.substr(16, 2) != "\r\n") return false;
  image = std::string(rest.substr(18));
  return rest.substr(0, 16) == hexOf(fnv1a(image));
}

// Writes records (from record 1) over a side file in place and syncs it; a
// side file not there is made whole size first, its creation synced with
// it. Returns the first failure.
int overwriteSide(Files& files, const std::string& name, const std::vector<RecordFile::Record>& records) {
  if (!files.exists(name)) {
    std::string bytes;
    for (int n = 0; n < kSideRecords; ++n) {
      RecordFile::Record r{};
      r.fill(' ');
      if (n < static_cast<int>(records.size())) r = records[static_cast<size_t>(n)];
      bytes.append(reinterpret_cast<const char*>(r.data()), kRecord);
    }
    std::unique_ptr<FileWriter> out;
    int err = files.openWrite(name, Files::Mode::Create, out);
    if (err == kOk) err = out->write(bytes);
    if (err == kOk) err = out->sync();  // the creation too
    if (out) {
      const int closeErr = out->close();
      if (err == kOk) err = closeErr;
    }
    return err;
  }
  std::unique_ptr<RecordFile> side;
  int err = files.openRecords(name, side);
  for (size_t n = 0; err == kOk && n < records.size(); ++n) err = side->write(static_cast<int>(n) + 1, records[n]);
  if (err == kOk) err = side->sync();
  if (side) {
    const int closeErr = side->close();
    if (err == kOk) err = closeErr;
  }
  return err;
}

int voidSide(Files& files, const std::string& name) { return overwriteSide(files, name, {voidHeader()}); }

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

// Voids the side files that hold an image, the older first: a cut between
// the two leaves the newer, never an older one alone. Sets pending off.
int voidImages(Files& files, const std::array<std::string, 2>& sides, SectorGuardFiles::Images& images) {
  images.pending = false;
  for (const int side : {1 - images.last, images.last}) {
    if (!images.whole[static_cast<size_t>(side)]) continue;
    if (const int err = voidSide(files, sides[static_cast<size_t>(side)]); err != kOk) return err;
    images.whole[static_cast<size_t>(side)] = false;
  }
  return kOk;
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
    std::vector<Record> side;
    side.reserve(static_cast<size_t>(1 + last - first + 1));
    side.emplace_back();
    for (int n = first; n <= last; ++n) {
      Record r{};
      if (n == number) {
        r = data;
      } else if (const int err = inner_->read(n, r); err != kOk) {
        return err;
      }
      image.append(reinterpret_cast<const char*>(r.data()), kRecord);
      side.push_back(r);
    }
    // The two side files take turns: while the new image is written, the
    // last one still covers the unsynced write before it.
    const int turn = 1 - images_.last;
    const std::string& name = sides_[static_cast<size_t>(turn)];
    side.front() = imageHeader(++images_.sequence, sector, image);
    // Taken as whole until voided: a write cut short may have landed.
    images_.whole[static_cast<size_t>(turn)] = true;
    if (const int err = overwriteSide(files_, name, side); err != kOk) {
      // A full disk has no page for a side file not yet made, yet the
      // guarded file keeps room for its own writes: written unprotected,
      // as without the guard, rather than not at all (an image as far as
      // it went is not whole).
      if (err != kErrDiskFull) return err;
      if (files_.exists(name)) files_.remove(name);
      images_.whole[static_cast<size_t>(turn)] = false;
      return inner_->write(number, data);
    }
    images_.last = turn;
    images_.pending = true;
    images_.sector = sector;
    return inner_->write(number, data);
  }

  int sync() override {
    const int err = inner_->sync();
    if (err != kOk || !images_.pending) return err;
    // Durable in place: the images are no longer needed, and one left
    // whole would put an old sector back after a later write.
    return voidImages(files_, sides_, images_);
  }
  int close() override { return inner_->close(); }

 private:
  std::unique_ptr<RecordFile> inner_;
  Files& files_;
  std::string guarded_;
  const std::array<std::string, 2>& sides_;
  SectorGuardFiles::Images& images_;
};

}  // namespace

SectorGuardFiles::SectorGuardFiles(Files& inner, std::string guarded, std::string side, std::string otherSide)
    : inner_(inner), guarded_(std::move(guarded)), sides_{std::move(side), std::move(otherSide)} {}

bool SectorGuardFiles::holdsImage(Files& files, std::string_view name) {
  std::string side;
  int sequence = 0;
  int sector = 0;
  std::string image;
  return files.exists(name) && rawContent(files, name, side) == kOk && imageOf(side, sequence, sector, image);
}

int SectorGuardFiles::recover(bool& restored) {
  restored = false;
  // The newest whole image of the two.
  int best = -1;
  int bestSide = 0;
  int bestSector = 0;
  int newest = 0;
  std::string bestImage;
  for (size_t i = 0; i < sides_.size(); ++i) {
    if (!inner_.exists(sides_[i])) continue;
    std::string side;
    if (const int err = rawContent(inner_, sides_[i], side); err != kOk) return err;
    int sequence = 0;
    int sector = 0;
    std::string image;
    if (!imageOf(side, sequence, sector, image)) continue;
    images_.whole[i] = true;
    newest = std::max(newest, sequence);
    if (sequence > best) {
      best = sequence;
      bestSide = static_cast<int>(i);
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
  // Numbered on from the newest seen: a side file this run could not void
  // is never taken for newer than the images to come.
  images_.sequence = std::max(images_.sequence, newest);
  images_.last = bestSide;
  if ((err = voidImages(inner_, sides_, images_)) != kOk) return err;
  // Both there, whole size and void, for the writes to come: made here,
  // the one directory sync they cost is paid at start-up; one of the
  // earlier form (shorter) is filled out in place.
  for (const std::string& name : sides_) {
    std::string side;
    if (inner_.exists(name) && (err = rawContent(inner_, name, side)) != kOk) return err;
    if (side.size() >= kSideRecords * kRecord &&
        std::equal(voidHeader().begin(), voidHeader().end(), reinterpret_cast<const uint8_t*>(side.data()))) {
      continue;
    }
    std::vector<RecordFile::Record> blank(kSideRecords);
    for (RecordFile::Record& r : blank) r.fill(' ');
    blank.front() = voidHeader();
    if ((err = overwriteSide(inner_, name, blank)) != kOk) return err;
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
// A file that replaces or removes the guarded one makes every image of the
// old one void first (synced): applied to the new file, it would garble it.
int SectorGuardFiles::remove(std::string_view name) {
  if (sameFileName(name, guarded_)) {
    if (const int err = voidImages(inner_, sides_, images_); err != kOk) return err;
  }
  return inner_.remove(name);
}
int SectorGuardFiles::rename(std::string_view from, std::string_view to) {
  if (sameFileName(to, guarded_)) {
    if (const int err = voidImages(inner_, sides_, images_); err != kOk) return err;
  }
  return inner_.rename(from, to);
}
int SectorGuardFiles::renameUnsynced(std::string_view from, std::string_view to) {
  if (sameFileName(to, guarded_)) {
    if (const int err = voidImages(inner_, sides_, images_); err != kOk) return err;
  }
  return inner_.renameUnsynced(from, to);
}
int SectorGuardFiles::syncDirectory() { return inner_.syncDirectory(); }
int SectorGuardFiles::appendThrough(std::string_view name, std::string_view bytes, AppendGate* gate) {
  return inner_.appendThrough(name, bytes, gate);
}

}  // namespace kvt
