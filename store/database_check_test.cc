/*
 * Runs checkDatabase on an index whose batch was left open and compares the stored bytes before
 * and after. The fixture writes headers from record 2 up, and the tests add texts for some of
 * them, so the headers without a text are what the check has to find. One test stands outside the
 * fixture and repeats the check with the power cut one step later each time.
 */
#include "store/database_check.h"

#include <gtest/gtest.h>

#include "store/test_kit.h"
#include "platform/errors.h"
#include "platform/faulty_files.h"
#include "store/message_index.h"
#include "platform/power_cut_files.h"

namespace kvt {
namespace {

// The status keeps its default, which reaches the disk as a blank in the record's first byte; the
// tests rely on that to recognise a live header.
MessageHeader liveHeader(int n, const std::string& title) {
  MessageHeader h;
  h.type = "B ";
  h.from = "IW2BSR";
  h.to = "TUTTI";
  h.title = title;
  h.number = static_cast<float>(n);
  h.size = "120";
  return h;
}

class DatabaseCheck : public ::testing::Test {
 protected:
  // An index with headers 2 to last and a batch left open.
  void makeIndex(int last, const std::string& dirty = "1") {
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(t.files.openRecords(kIndexName, index), 0);
    ControlRecord c;
    c.number = static_cast<float>(last);
    c.dirtyFlag = dirty;
    // A field the check has no business with: it must survive the rewrite of record 1, which is
    // compared byte by byte around the flag.
    c.scheduleIndex = 3;
    ASSERT_EQ(writeControl(*index, c), 0);
    for (int n = 2; n <= last; ++n) ASSERT_EQ(writeHeader(*index, n, liveHeader(n, "Messaggio " + std::to_string(n))), 0);
  }
  // Records count from 1 and take 128 bytes each, so record 4 starts at byte 384.
  std::string record(int n) { return t.dir.contents("KVT.MES").substr(static_cast<size_t>(n - 1) * 128, 128); }
  // Only the index comes from the files passed in; the texts are opened through t.files. A fault
  // set on another wrapper therefore reaches the index alone.
  void run(Files& files) {
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(files.openRecords(kIndexName, index), 0);
    checkDatabase(t.screen, t.files, t.journal, *index);
  }
  StoreKit t;
};

// The marks reach the disk before the batch is closed: a cut at any step,
// even one where the last write alone lands, never leaves a closed batch
// with a live header whose text is missing (on files of their own, with no
// side image of the station's to lean on).
TEST(DatabaseCheckPowerCut, TheBatchClosesOnlyOverDurableMarks) {
  // No upper bound is needed: the loop ends with the first round in which the check finished
  // without a refused step.
  for (int cut = 0;; ++cut) {
    StoreKit t;
    {
      std::unique_ptr<RecordFile> index;
      ASSERT_EQ(t.dir.openRecords(kIndexName, index), 0);
      ControlRecord c;
      c.number = 9;
      c.dirtyFlag = "1";
      ASSERT_EQ(writeControl(*index, c), 0);
      for (int n = 2; n <= 9; ++n) ASSERT_EQ(writeHeader(*index, n, liveHeader(n, "Messaggio " + std::to_string(n))), 0);
    }
    for (int n = 2; n <= 8; ++n) t.dir.put(messageFileName(n), "testo\r\n");  // 9 has none
    PowerCutFiles cutting(t.dir, PowerCutFiles::NeverSynced::Empty, PowerCutFiles::Unsynced::LastWriteLands);
    cutting.cutAfter(cut);
    {
      std::unique_ptr<RecordFile> index;
      ASSERT_EQ(cutting.openRecords(kIndexName, index), 0);
      checkDatabase(t.screen, cutting, t.journal, *index);
    }
    // Noted before the cut is made, but acted on only after the checks below, so the complete run
    // is verified as well.
    const bool whole = cutting.refusedSteps() == 0;
    ASSERT_EQ(cutting.cut(), 0);
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(t.dir.openRecords(kIndexName, index), 0);
    ControlRecord c;
    ASSERT_EQ(readControl(*index, c), 0);
    MessageHeader h;
    ASSERT_EQ(readHeader(*index, 9, h), 0);
    // A flag still at "1" is a good outcome whatever header 9 says, since the batch is then still
    // open and the check will run again.
    if (c.dirtyFlag != "1") {
      EXPECT_TRUE(isDeleted(h)) << "cut " << cut << ": closed over a live header without its text";
    }
    if (whole) break;
  }
}

TEST_F(DatabaseCheck, MarksOnlyTheHeaderWhoseTextIsMissing) {
  makeIndex(5);
  for (int n : {2, 4, 5}) t.dir.put("MSG" + std::to_string(n) + ".DAT", "testo\r\n");
  const std::string before = t.dir.contents("KVT.MES");
  run(t.files);

  const std::string after = t.dir.contents("KVT.MES");
  ASSERT_EQ(after.size(), before.size());
  // Header 3 starts at byte 256, and its first byte is the status.
  EXPECT_EQ(after[2 * 128], 'D');
  // Header 3 changed in its status byte only; 2, 4 and 5 not at all.
  EXPECT_EQ(after.substr(2 * 128 + 1, 127), before.substr(2 * 128 + 1, 127));
  EXPECT_EQ(after.substr(128, 128), before.substr(128, 128));
  EXPECT_EQ(after.substr(3 * 128), before.substr(3 * 128));
  // Record 1: the flag cleared, every other byte as it was.
  EXPECT_EQ(after[75], '0');
  EXPECT_EQ(after.substr(0, 75), before.substr(0, 75));
  // The flag is byte 75 alone: 75 bytes before it and 52 after it make up the 128.
  EXPECT_EQ(after.substr(76, 52), before.substr(76, 52));

  EXPECT_EQ(t.screen.rowTrimmed(1), "           *****   CONTROLLO E ALLINEAMENTO DATA BASE MESSAGGI *****");
  // Both texts share row 12. The progress line for 5 fills columns 1 to 18 and so leaves the
  // notice for 3, written from column 28, on the screen.
  EXPECT_EQ(t.screen.rowTrimmed(12), "Messaggio # 5  OK!         cancello testata messaggio # 3");
  EXPECT_NE(t.dir.contents("KVT.ERR").find(" ERRORE  53  IN RIGA  4640 "), std::string::npos);
}

TEST_F(DatabaseCheck, ADeletedHeaderStaysDeletedAndItsFileStays) {
  makeIndex(3);
  {
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(t.files.openRecords(kIndexName, index), 0);
    MessageHeader h = liveHeader(2, "Cancellato");
    h.status = "D";
    ASSERT_EQ(writeHeader(*index, 2, h), 0);
  }
  t.dir.put("msg2.dat", "resta\r\n");
  t.dir.put("MSG3.DAT", "");  // an empty text is a message too
  const std::string before = t.dir.contents("KVT.MES");
  run(t.files);
  const std::string after = t.dir.contents("KVT.MES");
  // Compared from record 2 on, because clearing the flag changes record 1.
  EXPECT_EQ(after.substr(128), before.substr(128));
  EXPECT_EQ(t.dir.contents("msg2.dat"), "resta\r\n");
  EXPECT_FALSE(t.dir.exists("KVT.ERR"));
}

TEST_F(DatabaseCheck, ALowLastNumberChecksNothingAndClearsTheFlag) {
  // The file is only 76 bytes long, with the flag as its last byte. Writing the control record
  // back extends it to a full 128, the 52 added bytes being zeros.
  t.dir.put("KVT.MES", std::string(75, ' ') + "1");
  run(t.files);
  EXPECT_EQ(t.dir.contents("KVT.MES"), std::string(75, ' ') + "0" + std::string(52, '\0'));
  EXPECT_EQ(t.screen.rowTrimmed(12), "");
}

TEST_F(DatabaseCheck, AHeaderWrittenJustBeforeACrashIsRepairedToo) {
  // lastNumber 3, but header 4 reached the disk before the ControlRecord.
  makeIndex(4);
  {
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(t.files.openRecords(kIndexName, index), 0);
    ControlRecord c;
    ASSERT_EQ(readControl(*index, c), 0);
    // makeIndex set this to 4, so it is put back to 3 to leave header 4 beyond it. MSG4.DAT is not
    // created, which gives the check something to mark there.
    c.number = 3;
    ASSERT_EQ(writeControl(*index, c), 0);
  }
  t.dir.put("MSG2.DAT", "");
  t.dir.put("MSG3.DAT", "");
  run(t.files);
  EXPECT_EQ(record(4)[0], 'D');
  EXPECT_EQ(record(3)[0], ' ');
}

TEST_F(DatabaseCheck, AnUnreadableTextLeavesTheHeaderLive) {
  makeIndex(2);
  t.dir.put("MSG2.DAT", "testo\r\n");
  FaultyFiles& faulty = t.files;
  // Any error but file not found means the text may still exist, so the header is kept; the batch
  // is closed all the same.
  faulty.failOpenText("MSG2.DAT", kErrPermissionDenied);
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(faulty.openRecords(kIndexName, index), 0);
  checkDatabase(t.screen, t.files, t.journal, *index);
  EXPECT_EQ(record(2)[0], ' ');
  EXPECT_EQ(record(1)[75], '0');
  EXPECT_NE(t.dir.contents("KVT.ERR").find(" ERRORE  70  IN RIGA  4640 "), std::string::npos);
}

TEST_F(DatabaseCheck, AnUnreadableControlRecordIsNotOverwritten) {
  makeIndex(3);
  const std::string before = t.dir.contents("KVT.MES");
  FaultyFiles faulty(t.dir);
  // The control record is read twice. The first failure leaves no headers to walk, and the second
  // skips the write that would clear the flag.
  faulty.failRead("KVT.MES", kErrDeviceIo);
  run(faulty);
  EXPECT_EQ(t.dir.contents("KVT.MES"), before);
  EXPECT_NE(t.dir.contents("KVT.ERR").find(" ERRORE  57  IN RIGA  4650 "), std::string::npos);
}

}  // namespace
}  // namespace kvt
