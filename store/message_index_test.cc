/*
 * Pins down the 128-byte records of KVT.MES, first as pure encoding and then through files. The
 * expected bytes are built by hand, not with encodeRecord, so an error made alike in encoding and
 * decoding still shows. The fixture tests put raw bytes in a directory, go through the record or
 * message base calls, and compare the file's contents afterwards. The last tests cut the power
 * after a write and make a write fail.
 */
#include "store/message_index.h"

#include <gtest/gtest.h>

#include <cstring>

#include "store/test_kit.h"
#include "platform/errors.h"
#include "platform/faulty_files.h"
#include "platform/memory_files.h"
#include "platform/power_cut_files.h"

namespace kvt {
namespace {

using Record = RecordFile::Record;

// A record written by hand from the layout table: text at an offset, and the
// little-endian encodings spelled out byte by byte.
struct HandRecord {
  // Starts as zeros, so a byte no call sets is zero, not a blank.
  Record bytes{};
  // Copies just the characters given, with no padding, end mark or bounds check: the caller passes
  // the field at its full width and keeps offset plus length within 128.
  HandRecord& text(size_t offset, std::string_view s) {
    std::memcpy(bytes.data() + offset, s.data(), s.size());
    return *this;
  }
  HandRecord& raw(size_t offset, std::initializer_list<uint8_t> b) {
    size_t i = offset;
    for (uint8_t x : b) bytes[i++] = x;
    return *this;
  }
};

// The header of message 12 as another station would have written it.
HandRecord message12() {
  HandRecord h;
  // The texts fill their fields exactly, blanks included: the title starts at 40 and takes 25
  // characters, so the number follows at 65.
  h.text(0, " ")
      .text(1, "P ")
      .text(3, "IW2BSR  ")
      .text(11, "I1ABC   ")
      .text(19, "@IK2XYZ ")
      .text(27, "05/03/26")
      .text(35, "14:07")
      .text(40, "Riunione di sezione      ")
      .raw(65, {0x00, 0x00, 0x40, 0x41})  // 12.0f
      .text(69, "  1234")
      .text(75, "0")
      .raw(76, {0x05, 0x00})   // 5
      .raw(78, {0xff, 0xff});  // -1
  // The reserved area runs from 80 to 127; marking its first and last byte catches a copy that is
  // one short at either end.
  h.bytes[80] = 0xAA;          // reserved bytes carry over as read
  h.bytes[127] = 0x55;
  return h;
}

TEST(MessageIndexFormat, EncodesFieldsAtTheirOffsets) {
  // Values are given unpadded here, so the encoder has to add the blanks: after the text in the
  // names and title, before the digits in size ("1234" becomes "  1234").
  IndexRecord r;
  r.status = " ";
  r.type = "P";
  r.from = "IW2BSR";
  r.to = "I1ABC";
  r.atBbs = "@IK2XYZ";
  r.date = "05/03/26";
  r.time = "14:07";
  r.title = "Riunione di sezione";
  r.number = 12;
  r.size = "1234";
  r.dirtyFlag = "0";
  r.transferCount = 5;
  r.scheduleIndex = -1;
  r.reserved[0] = 0xAA;
  r.reserved[47] = 0x55;
  EXPECT_EQ(encodeRecord(r), message12().bytes);
}

TEST(MessageIndexFormat, DecodesAHandBuiltRecordAndWritesItBackUnchanged) {
  const Record bytes = message12().bytes;
  const IndexRecord r = decodeRecord(bytes);
  // Decoded text keeps its padding, so code comparing a field with a bare call or type must allow
  // for the blanks.
  EXPECT_EQ(r.type, "P ");
  EXPECT_EQ(r.from, "IW2BSR  ");
  EXPECT_EQ(r.atBbs, "@IK2XYZ ");
  EXPECT_EQ(r.title, "Riunione di sezione      ");
  EXPECT_EQ(r.number, 12.0f);
  EXPECT_EQ(r.size, "  1234");
  EXPECT_EQ(r.transferCount, 5);
  EXPECT_EQ(r.scheduleIndex, -1);
  EXPECT_EQ(encodeRecord(r), bytes);
}

TEST(MessageIndexFormat, AnyBytesSurviveADecodeEncodeRoundTrip) {
  // Whatever another program left in a record (control bytes, high bytes,
  // a negative count) comes back byte for byte.
  Record bytes{};
  // 37 is odd, so the 128 bytes all differ (11, 48, 85, ...) and a field moved or swapped cannot
  // go unnoticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  EXPECT_EQ(encodeRecord(decodeRecord(bytes)), bytes);
}

TEST(MessageIndexFormat, TextFieldsArePaddedAndCut) {
  IndexRecord r;
  r.title = std::string("Questo titolo supera i 25") + "XXXXX";  // 30 characters
  r.size = " 1234";    // a blank and four digits
  const Record a = encodeRecord(r);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data() + 40), 25), "Questo titolo supera i 25");
  EXPECT_EQ(a[65], 0);  // the title did not spill into number
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data() + 69), 6), "  1234");

  r.size = "1234567";  // seven characters keep the first six
  const Record b = encodeRecord(r);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 69), 6), "123456");
  // The seventh digit would have landed here, on the dirty flag; the flag was not set, so it is
  // written as a blank.
  EXPECT_EQ(b[75], ' ');
}

// The two helpers differ only in where the blanks go. A value too long loses its end in both:
// "abcdef" in 4 gives "abcd", never "cdef".
TEST(MessageIndexFormat, FitHelpers) {
  struct Case {
    std::string value;
    size_t width;
    std::string left, right;
  };
  const Case cases[] = {
      {"", 3, "   ", "   "},
      {"ab", 4, "ab  ", "  ab"},
      {"abcd", 4, "abcd", "abcd"},
      {"abcdef", 4, "abcd", "abcd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitLeft(c.value, c.width), c.left) << c.value;
    EXPECT_EQ(fitRight(c.value, c.width), c.right) << c.value;
  }
}

TEST(MessageIndexFormat, DamagedLastNumberReadsAsZero) {
  ControlRecord c;
  // NaN fails every comparison, so a check that only rejects values below or above the range would
  // let it through; 1e20 does not fit an int, so the range must be tested before converting.
  for (float v : {0.0f, -5.0f, 1e20f, std::numeric_limits<float>::quiet_NaN()}) {
    c.number = v;
    EXPECT_EQ(lastNumberOf(c), 0) << v;
  }
  c.number = 9999;
  EXPECT_EQ(lastNumberOf(c), 9999);
}

TEST(MessageIndexFormat, MessageFileNames) {
  EXPECT_EQ(messageFileName(2), "MSG2.DAT");
  EXPECT_EQ(messageFileName(57), "MSG57.DAT");
  EXPECT_EQ(messageFileName(1234), "MSG1234.DAT");
}

class MessageIndexFile : public ::testing::Test {
 protected:
  // Uses EXPECT because an ASSERT returns without a value, which a function returning a pointer
  // cannot do.
  std::unique_ptr<RecordFile> open() {
    std::unique_ptr<RecordFile> f;
    EXPECT_EQ(t.files.openRecords(kIndexName, f), 0);
    return f;
  }
  StoreKit t;
};

TEST_F(MessageIndexFile, NewIndexReadsAsZeroControlRecord) {
  t.dir.put("KVT.MES", "\r\n");
  auto index = open();
  ControlRecord c;
  ASSERT_EQ(readControl(*index, c), 0);
  EXPECT_EQ(lastNumberOf(c), 0);
  // The flag is a zero byte here, neither "0" nor "1", so only "1" may be taken as dirty.
  EXPECT_NE(c.dirtyFlag, "1");
  EXPECT_EQ(c.transferCount, 0);
  EXPECT_EQ(c.scheduleIndex, 0);
  EXPECT_EQ(c.status, "\r");
  // The length is given because the string holds a zero byte, where a plain literal would end.
  EXPECT_EQ(c.type, std::string("\n\0", 2));
}

TEST_F(MessageIndexFile, RecordPastTheEndReadsAsZeros) {
  // Five records end at byte 640 and record 7 starts at 768. The x filling shows that the zeros do
  // not come from the file.
  std::string five(5 * 128, 'x');
  t.dir.put("KVT.MES", five);
  auto index = open();
  MessageHeader h;
  ASSERT_EQ(readHeader(*index, 7, h), 0);
  EXPECT_EQ(encodeRecord(h), Record{});
  EXPECT_FALSE(isDeleted(h));
  EXPECT_EQ(h.number, 0.0f);
}

TEST_F(MessageIndexFile, WritesWholeRecordsAtTheirPlace) {
  t.dir.put("KVT.MES", "\r\n");
  auto index = open();
  const IndexRecord h = decodeRecord(message12().bytes);
  ASSERT_EQ(writeHeader(*index, 12, h), 0);
  ControlRecord c;
  // The control record is read before it is changed, since a write replaces all 128 bytes and the
  // CR LF must go back with them.
  ASSERT_EQ(readControl(*index, c), 0);
  c.number = 12;
  ASSERT_EQ(writeControl(*index, c), 0);
  index->close();

  const std::string bytes = t.dir.contents("KVT.MES");
  // Writing record 12 into a two-byte file extends it to 1536 bytes; the later write of record 1
  // leaves that length alone.
  ASSERT_EQ(bytes.size(), 12u * 128);
  const Record m12 = message12().bytes;
  EXPECT_EQ(bytes.substr(11 * 128), std::string(m12.begin(), m12.end()));
  // Record 1 kept the CR LF it was read with and got 12.0f at offset 65.
  EXPECT_EQ(bytes.substr(0, 2), "\r\n");
  EXPECT_EQ(bytes.substr(65, 4), std::string("\x00\x00\x40\x41", 4));
  // The records between are zero.
  EXPECT_EQ(bytes.substr(128, 10 * 128), std::string(10 * 128, '\0'));
}

TEST_F(MessageIndexFile, RecordOneIsNeverAHeader) {
  auto index = open();
  MessageHeader h;
  EXPECT_EQ(readHeader(*index, 1, h), kErrBadRecordNumber);
  EXPECT_EQ(writeHeader(*index, 1, h), kErrBadRecordNumber);
  EXPECT_EQ(writeHeader(*index, 0, h), kErrBadRecordNumber);
}

TEST_F(MessageIndexFile, StoreTransferStateChangesOnlyItsTwoFields) {
  HandRecord control;
  control.text(0, "\r\n").raw(65, {0x00, 0x00, 0x40, 0x41}).text(75, "1");
  // A byte in the reserved area and a set dirty flag show whether the update carries over what it
  // does not own.
  control.bytes[100] = 7;
  t.dir.put("KVT.MES", std::string(control.bytes.begin(), control.bytes.end()));
  t.messageBase.setTransferCount(3);
  t.schedule.currentEntry = 4;
  t.messageBase.storeTransferState(t.schedule.currentEntry, {});

  HandRecord expected = control;
  expected.raw(76, {3, 0}).raw(78, {4, 0});
  EXPECT_EQ(t.dir.contents("KVT.MES"), std::string(expected.bytes.begin(), expected.bytes.end()));

  t.messageBase.resetTransferCount(t.schedule.currentEntry, {});
  EXPECT_EQ(t.messageBase.transferCount(), 0);
  // Only the count goes back to zero, in memory and on disk; the entry at 78 stays 4 because the
  // same value is passed again.
  expected.raw(76, {0, 0});
  EXPECT_EQ(t.dir.contents("KVT.MES"), std::string(expected.bytes.begin(), expected.bytes.end()));
}

// Every write reaches the disk before the caller goes on: a power cut right
// after it finds the record as written (on files of their own, with no side
// image of the station's to lean on).
TEST(MessageIndexPowerCut, AWrittenRecordIsOnTheDiskWhenTheWriteReturns) {
  for (const bool control : {true, false}) {
    MemoryFiles disk;
    // Record 3 already exists as blanks, so the write replaces bytes without changing the file's
    // length.
    disk.put(kIndexName, std::string(3 * 128, ' '));
    PowerCutFiles cutting(disk);
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(cutting.openRecords(kIndexName, index), 0);
    MessageHeader h;
    h.title = "DURABLE";
    h.number = 3;
    ControlRecord c;
    c.number = 3;
    ASSERT_EQ(control ? writeControl(*index, c) : writeHeader(*index, 3, h), 0);
    // The cut comes while the index is still open, so a flush done by closing cannot hide a
    // missing sync.
    ASSERT_EQ(cutting.cut(), 0);
    std::unique_ptr<RecordFile> after;
    ASSERT_EQ(disk.openRecords(kIndexName, after), 0);
    if (control) {
      ControlRecord read;
      ASSERT_EQ(readControl(*after, read), 0);
      EXPECT_EQ(lastNumberOf(read), 3);
    } else {
      MessageHeader read;
      ASSERT_EQ(readHeader(*after, 3, read), 0);
      EXPECT_EQ(read.title.substr(0, 7), "DURABLE");
    }
  }
}

TEST(MessageIndexFailures, StoreTransferStateLogsAFailedWrite) {
  StoreKit t;
  FaultyFiles& faulty = t.files;
  t.dir.put("KVT.MES", "\r\n");
  faulty.failWrite("KVT.MES", kErrDiskFull);
  t.messageBase.storeTransferState(t.schedule.currentEntry, {});
  const std::string err = t.dir.contents("KVT.ERR");
  EXPECT_NE(err.find("ERRORE  61  IN RIGA  3700 "), std::string::npos) << err;
  // Still two bytes: the failed write neither changed the file nor padded it to a whole record.
  EXPECT_EQ(t.dir.contents("KVT.MES"), "\r\n");
}

}  // namespace
}  // namespace kvt
