#include "store/message_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/errors.h"

namespace kvt {
namespace {

// Field offsets and widths of the record layout at the top of the header.
struct Field {
  size_t offset;
  size_t width;
};
constexpr Field kStatus{0, 1};
constexpr Field kType{1, 2};
constexpr Field kFrom{3, 8};
constexpr Field kTo{11, 8};
constexpr Field kAtBbs{19, 8};
constexpr Field kDate{27, 8};
constexpr Field kTime{35, 5};
constexpr Field kTitle{40, 25};
constexpr size_t kNumberAt = 65;
constexpr Field kSize{69, 6};
constexpr Field kDirty{75, 1};
constexpr size_t kTransferCountAt = 76;
constexpr size_t kScheduleIndexAt = 78;
constexpr size_t kReservedAt = 80;

// Left-aligned, blank-filled, cut at the field's width: the bytes fitLeft
// gives, written in place (this runs for every record written).
void putText(RecordFile::Record& rec, Field f, std::string_view value) {
  const size_t n = std::min(value.size(), f.width);
  std::memcpy(rec.data() + f.offset, value.data(), n);
  std::memset(rec.data() + f.offset + n, ' ', f.width - n);
}

// Into the caller's string, whose buffer a field of this width fits.
void getText(const RecordFile::Record& rec, Field f, std::string& out) {
  out.assign(reinterpret_cast<const char*>(rec.data() + f.offset), f.width);
}

void putInt16(RecordFile::Record& rec, size_t at, int16_t value) {
  const auto u = static_cast<uint16_t>(value);
  rec[at] = static_cast<uint8_t>(u & 0xff);
  rec[at + 1] = static_cast<uint8_t>(u >> 8);
}

int16_t getInt16(const RecordFile::Record& rec, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(rec[at] | (rec[at + 1] << 8)));
}

void putFloat(RecordFile::Record& rec, size_t at, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (size_t i = 0; i < 4; ++i) rec[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

float getFloat(const RecordFile::Record& rec, size_t at) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(rec[at + i]) << (8 * i);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

std::string fitLeft(std::string_view value, size_t width) {
  std::string out(value.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string fitRight(std::string_view value, size_t width) {
  if (value.size() >= width) return std::string(value.substr(0, width));
  return std::string(width - value.size(), ' ') + std::string(value);
}

void blankTextFields(IndexRecord& r) {
  r.status.assign(1, ' ');
  r.type.assign(2, ' ');
  r.from.assign(8, ' ');
  r.to.assign(8, ' ');
  r.atBbs.assign(8, ' ');
  r.date.assign(8, ' ');
  r.time.assign(5, ' ');
  r.title.assign(25, ' ');
  r.size.assign(6, ' ');
}

RecordFile::Record encodeRecord(const IndexRecord& r) {
  RecordFile::Record rec{};
  putText(rec, kStatus, r.status);
  putText(rec, kType, r.type);
  putText(rec, kFrom, r.from);
  putText(rec, kTo, r.to);
  putText(rec, kAtBbs, r.atBbs);
  putText(rec, kDate, r.date);
  putText(rec, kTime, r.time);
  putText(rec, kTitle, r.title);
  putFloat(rec, kNumberAt, r.number);
  // A size held as read is already 6 bytes; anything else is right-aligned
  // (its leftmost characters kept when long), as fitRight gives it.
  const size_t sizeChars = std::min(r.size.size(), kSize.width);
  std::memset(rec.data() + kSize.offset, ' ', kSize.width - sizeChars);
  std::memcpy(rec.data() + kSize.offset + kSize.width - sizeChars, r.size.data(), sizeChars);
  putText(rec, kDirty, r.dirtyFlag);
  putInt16(rec, kTransferCountAt, r.transferCount);
  putInt16(rec, kScheduleIndexAt, r.scheduleIndex);
  std::memcpy(rec.data() + kReservedAt, r.reserved.data(), r.reserved.size());
  return rec;
}

IndexRecord decodeRecord(const RecordFile::Record& bytes) {
  IndexRecord r;
  decodeRecordInto(bytes, r);
  return r;
}

void decodeRecordInto(const RecordFile::Record& bytes, IndexRecord& r) {
  getText(bytes, kStatus, r.status);
  getText(bytes, kType, r.type);
  getText(bytes, kFrom, r.from);
  getText(bytes, kTo, r.to);
  getText(bytes, kAtBbs, r.atBbs);
  getText(bytes, kDate, r.date);
  getText(bytes, kTime, r.time);
  getText(bytes, kTitle, r.title);
  r.number = getFloat(bytes, kNumberAt);
  getText(bytes, kSize, r.size);
  getText(bytes, kDirty, r.dirtyFlag);
  r.transferCount = getInt16(bytes, kTransferCountAt);
  r.scheduleIndex = getInt16(bytes, kScheduleIndexAt);
  std::memcpy(r.reserved.data(), bytes.data() + kReservedAt, r.reserved.size());
}

int readControl(RecordFile& index, ControlRecord& out) {
  RecordFile::Record rec{};
  const int err = index.read(1, rec);
  if (err != 0) return err;
  decodeRecordInto(rec, out);
  return kOk;
}

// Every write reaches the disk before the caller goes on: a crash right
// after it must find the record as written.
int writeControl(RecordFile& index, const ControlRecord& c) {
  const int err = index.write(1, encodeRecord(c));
  return err != 0 ? err : index.sync();
}

int readHeader(RecordFile& index, int n, MessageHeader& out) {
  // Record 1 is the ControlRecord, never a header.
  if (n < 2) return kErrBadRecordNumber;
  RecordFile::Record rec{};
  const int err = index.read(n, rec);
  if (err != 0) return err;
  decodeRecordInto(rec, out);
  return kOk;
}

int writeHeader(RecordFile& index, int n, const MessageHeader& h) {
  if (n < 2) return kErrBadRecordNumber;
  const int err = index.write(n, encodeRecord(h));
  return err != 0 ? err : index.sync();
}

int highestNumber(Files& files, const ControlRecord& c, bool& damaged) {
  const float last = c.number;
  // A fraction is taken as its whole part (the bytes of a blank record read
  // as a tiny number: a new index, not a damaged one).
  const bool whole = std::isfinite(last) && last >= 0 && last < 1e9f;
  int64_t bytes = 0;
  if (files.length(kIndexName, bytes) != 0) {
    // Nothing to compare with: a number that is no number at all is refused.
    damaged = !whole;
    return whole ? static_cast<int>(last) : 0;
  }
  const auto size = static_cast<int64_t>(RecordFile::kRecordSize);
  const int records = static_cast<int>(std::min<int64_t>((bytes + size - 1) / size, 1'000'000'000));
  // A new index (CR LF, or nothing) holds only record 1 and lastNumber 0.
  damaged = !whole || std::max(static_cast<int>(last), 1) != std::max(records, 1);
  return records;
}

std::string messageFileName(int n) { return "MSG" + std::to_string(n < 0 ? -n : n) + ".DAT"; }

int writeTransferState(RecordFile& index, int transferCount, int scheduleEntry) {
  // Only the two counters change: they are set in the record's bytes as
  // read, which decoding and encoding it again would give back unchanged.
  RecordFile::Record control{};
  int err = index.read(1, control);
  if (err == 0) {
    putInt16(control, kTransferCountAt, static_cast<int16_t>(transferCount));
    putInt16(control, kScheduleIndexAt, static_cast<int16_t>(scheduleEntry));
    err = index.write(1, control);
    if (err == 0) err = index.sync();
  }
  return err;
}

}  // namespace kvt
