#include "store/expiry.h"

#include <gtest/gtest.h>

#include "core/error_places.h"
#include "core/test_files.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "store/base_numbers.h"
#include "store/test_kit.h"
#include "store/test_transfer.h"
#include "store/message_index.h"

namespace kvt {
namespace {

using FaultyStore = transfer_test::Faulty<StoreKit>;

TEST(Expiry, DayNumbers) {
  struct Case {
    const char* date;
    int days;
  };
  const Case cases[] = {{"01/01/80", 3652},  {"02/01/80", 3653},     {"01/03/24", 19783}, {"29/02/24", 19782},
                        {"31/12/99", 10956}, {"01/01/00", 10957}, {"        ", -1},   {"1/1/24  ", -1},
                        {"32/01/24", -1}, {"01/13/24", -1},   {"aa/bb/cc", -1}};
  for (const Case& c : cases) EXPECT_EQ(dayNumberOf(c.date), c.days) << c.date;
  EXPECT_EQ(dayNumberOf(WallTime{2024, 3, 1, 0, 0, 0, 0}), 19783);
}

struct ExpiryBase : FaultyStore {
  // Message n dated date.
  void dated(int n, const std::string& date, bool deleted = false) {
    storeMessage(n, "B", "TUTTI", "T" + std::to_string(n), "text\r\n", deleted);
    std::unique_ptr<RecordFile> index;
    dir.openRecords(kIndexName, index);
    MessageHeader h;
    readHeader(*index, n, h);
    h.date = date;
    writeHeader(*index, n, h);
  }
};

// Today 1 March 2024, KEEP=30: 31 days old goes, 30 days old stays; queued,
// still to be read and undated messages stay.
TEST(Expiry, OlderThanKeepDaysGoUnlessStillQueued) {
  ExpiryBase t;
  t.config.keepDays = 30;
  t.dated(2, "30/01/24");   // 31 days
  t.dated(3, "31/01/24");   // 30 days
  t.dated(4, "01/01/23");   // old, but queued in the file
  t.dated(5, "01/01/23");   // old, queued in memory only
  t.dated(6, "01/01/23");   // old, its text still to come in a call
  t.dated(7, "        ");   // no date
  t.dated(8, "05/03/24");   // a clock set back: in the future
  t.dated(9, "01/01/20", true);
  t.dated(10, "15/12/23");
  t.dir.put("MFIW2BSR", lines({" 4 "}));
  t.pending.pendingNumbers[1] = 5;
  t.pending.pendingLoadIndex = 1;
  t.reg.localNumbers[1] = 6;
  t.reg.readIndex = 1;
  t.reg.listIndex = 2;
  t.clock.setWall(WallTime{2024, 3, 1, 0, 0, 10, 0});

  EXPECT_EQ(expireMessages(BaseNumbers{t.files, t.journal, t.schedule, t.pending,
                                       t.reg},
                           t.config.keepDays, t.clock.now()),
            2);
  for (int n : {2, 10}) {
    EXPECT_TRUE(isDeleted(t.header(n))) << n;
    EXPECT_FALSE(t.dir.exists(messageFileName(n))) << n;
  }
  for (int n : {3, 4, 5, 6, 7, 8}) {
    EXPECT_FALSE(isDeleted(t.header(n))) << n;
    EXPECT_TRUE(t.dir.exists(messageFileName(n))) << n;
  }
  EXPECT_NE(t.dir.contents("KVT.LOG").find("Scaduti 2 messaggi oltre 30 giorni"), std::string::npos);
}

TEST(Expiry, KeepOffOrAnUnreadableQueueExpiresNothing) {
  ExpiryBase t;
  t.dated(2, "01/01/20");
  t.clock.setWall(WallTime{2024, 3, 1, 0, 0, 10, 0});
  EXPECT_EQ(expireMessages(BaseNumbers{t.files, t.journal, t.schedule, t.pending,
                                       t.reg},
                           t.config.keepDays, t.clock.now()),
            0);
  EXPECT_FALSE(t.dir.exists("KVT.LOG"));

  t.config.keepDays = 1;
  t.dir.put("MFIW2BSR", lines({" 3 "}));
  t.files.failOpenText("MFIW2BSR", kErrDeviceIo);
  EXPECT_EQ(expireMessages(BaseNumbers{t.files, t.journal, t.schedule, t.pending,
                                       t.reg},
                           t.config.keepDays, t.clock.now()),
            0);
  EXPECT_FALSE(isDeleted(t.header(2)));
  EXPECT_TRUE(hasPlace(t.dir.contents("KVT.ERR"), place::kExpiryQueue));
}

// A queue file of a BBS the schedule no longer names is a queue all the
// same: the files in the directory count, not the entries of KVT.DAT.
TEST(Expiry, AQueueOfABbsNotInTheScheduleKeepsItsMessages) {
  ExpiryBase t;
  t.config.keepDays = 30;
  t.dated(2, "01/01/23");
  t.dated(3, "01/01/23");
  t.dir.put("MFIK2XYZ", lines({" 2 "}));
  t.clock.setWall(WallTime{2024, 3, 1, 0, 0, 10, 0});
  EXPECT_EQ(expireMessages(BaseNumbers{t.files, t.journal, t.schedule, t.pending,
                                       t.reg},
                           t.config.keepDays, t.clock.now()),
            1);
  EXPECT_FALSE(isDeleted(t.header(2)));
  EXPECT_TRUE(t.dir.exists("MSG2.DAT"));
  EXPECT_TRUE(isDeleted(t.header(3)));
}

// The records the file holds are the base, whatever the control record says:
// live headers past a lastNumber left behind expire like the others, and a
// lastNumber far past the file costs nothing.
TEST(Expiry, TheRecordsTheFileHoldsNotTheControlRecord) {
  ExpiryBase t;
  t.config.keepDays = 30;
  t.dated(2, "01/01/23");
  t.dated(3, "01/01/23");
  t.dated(4, "01/01/23");
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(t.dir.openRecords(kIndexName, index), 0);
  ControlRecord c = t.control();
  c.number = 2;  // a crash between a header's write and the control record's
  ASSERT_EQ(writeControl(*index, c), 0);
  t.clock.setWall(WallTime{2024, 3, 1, 0, 0, 10, 0});
  EXPECT_EQ(expireMessages(BaseNumbers{t.files, t.journal, t.schedule, t.pending,
                                       t.reg},
                           t.config.keepDays, t.clock.now()),
            3);
  for (int n : {2, 3, 4}) EXPECT_TRUE(isDeleted(t.header(n))) << n;

  ExpiryBase small;
  small.config.keepDays = 30;
  ControlRecord big;
  big.number = 1e7f;
  std::string bytes(reinterpret_cast<const char*>(encodeRecord(big).data()), 69);
  small.dir.put(kIndexName, bytes);
  EXPECT_EQ(expireMessages(BaseNumbers{small.files, small.journal, small.schedule,
                                       small.pending, small.reg},
                           small.config.keepDays, small.clock.now()),
            0);
  EXPECT_EQ(small.dir.contents(kIndexName).size(), 69u);  // nothing written past the file
}

// A kill at any step of an expiry: once the removal of the texts began,
// the expiry is in KVT.LOG, even when the rest of the removals never came.
TEST(Expiry, AnExpiryCutShortIsStillLogged) {
  int total = 0;
  for (int cut = 0; total == 0 || cut <= total; ++cut) {
    ExpiryBase t;
    t.config.keepDays = 30;
    t.dated(2, "01/01/23");
    t.dated(3, "01/01/23");
    t.clock.setWall(WallTime{2024, 3, 1, 0, 0, 10, 0});
    FaultyFiles& crashing = t.files;
    if (total > 0) crashing.crashAfter(cut);
    expireMessages(t.numbers(), t.config.keepDays, t.clock.now());
    if (total == 0) {
      total = crashing.changingSteps();
      continue;
    }
    if (!t.dir.exists("MSG2.DAT") || !t.dir.exists("MSG3.DAT")) {
      EXPECT_NE(t.dir.contents("KVT.LOG").find("Scaduti 2 messaggi oltre 30 giorni"), std::string::npos) << "cut " << cut;
    }
  }
  EXPECT_GT(total, 4);
}

}  // namespace
}  // namespace kvt
