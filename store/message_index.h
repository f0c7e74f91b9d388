// KVT.MES, the message index, and the MSGn.DAT message files.
//
// On-disk format. A file of 128-byte records numbered from 1. Record 1 is
// the ControlRecord; record n (n >= 2) is the MessageHeader of message n.
// Only bytes 0-79 carry fields; 80-127 are reserved (zero in new records, and
// carried over from the record read last by every writer).
//
//   offset width field          encoding
//   0      1     status         text: blank = live, "D" = deleted
//   1      2     type           text, e.g. "B ", "P "
//   3      8     from           text
//   11     8     to             text
//   19     8     atBbs          text: "@" + BBS, or blanks
//   27     8     date           text dd/mm/yy
//   35     5     time           text hh:mm
//   40     25    title          text
//   65     4     number         IEEE 754 single, little-endian (lastNumber in record 1)
//   69     6     size           text, right-aligned
//   75     1     dirtyFlag      text: "1" while a registration batch is open
//   76     2     transferCount  int16, little-endian
//   78     2     scheduleIndex  int16, little-endian
//
// Text fields are code page 437 bytes without terminator, padded on the right
// with blanks and cut to their width keeping the leftmost characters; size is
// padded on the left instead. In a header the last three fields carry the
// ControlRecord's values as read for the same write; in the ControlRecord the
// text fields are blank. A new index holds only the two bytes CR LF, and
// reads past the end give zero bytes: record 1 then reads as lastNumber 0.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace kvt {


// One record with every field decoded; the reserved bytes kept as read.
struct IndexRecord {
  std::string status = " ";     // 1
  std::string type = "  ";      // 2
  std::string from = "        ";
  std::string to = "        ";
  std::string atBbs = "        ";
  std::string date = "        ";
  std::string time = "     ";
  std::string title = std::string(25, ' ');
  float number = 0;
  std::string size = "      ";  // right-aligned
  std::string dirtyFlag = " ";
  int16_t transferCount = 0;
  int16_t scheduleIndex = 0;
  std::array<uint8_t, 48> reserved{};
};
using MessageHeader = IndexRecord;
using ControlRecord = IndexRecord;  // number holds lastNumber

RecordFile::Record encodeRecord(const IndexRecord& r);
IndexRecord decodeRecord(const RecordFile::Record& bytes);
// The same into r, every field overwritten; r's strings keep their buffers
// (a header read per record of a scan allocates nothing).
void decodeRecordInto(const RecordFile::Record& bytes, IndexRecord& r);
// Fits value into a left-aligned field of width bytes.
std::string fitLeft(std::string_view value, size_t width);
// Fits value into a right-aligned field (leftmost characters kept when long).
std::string fitRight(std::string_view value, size_t width);
// Blanks status, type, from, to, atBbs, date, time, title and size.
void blankTextFields(IndexRecord& r);
// A damaged record (NaN, negative, huge) reads as 0 rather than overflowing.
inline int lastNumberOf(const ControlRecord& c) {
  return (c.number >= 1 && c.number < 1e9f) ? static_cast<int>(c.number) : 0;
}
inline bool isDeleted(const MessageHeader& h) { return h.status == "D"; }

// The highest message number the index holds. The records in the file are
// the truth: lastNumber is used only where it agrees with them, so a damaged
// one (NaN, negative, infinite, past the end of the file, or behind it after
// a crash between a header and the ControlRecord) can neither hand out the
// number of a header that is there nor send a reader far past the end.
// damaged tells the caller that the ControlRecord disagreed.
int highestNumber(Files& files, const ControlRecord& c, bool& damaged);

inline constexpr const char* kIndexName = "KVT.MES";
// The side files that hold the new image of a sector of KVT.MES while it is
// written in place (platform/sector_guard.h).
inline constexpr const char* kIndexSideName = "KVT.DWB";
inline constexpr const char* kIndexOtherSideName = "KVT.DW2";

// Record operations on an open index; each returns 0 or an error number.
int readControl(RecordFile& index, ControlRecord& out);
int writeControl(RecordFile& index, const ControlRecord& c);
int readHeader(RecordFile& index, int n, MessageHeader& out);
int writeHeader(RecordFile& index, int n, const MessageHeader& h);

// "MSG" + n + ".DAT".
std::string messageFileName(int n);

// Sets transferCount and scheduleEntry in the ControlRecord's bytes and
// syncs the file; 0 or an error number.
int writeTransferState(RecordFile& index, int transferCount, int scheduleEntry);

}  // namespace kvt
