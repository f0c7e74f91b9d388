#include "store/packing.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/test_files.h"
#include "platform/errors.h"
#include "platform/power_cut_files.h"
#include "store/base_numbers.h"
#include "store/test_kit.h"
#include "store/test_transfer.h"
#include "store/housekeeping.h"
#include "store/message_index.h"
#include "store/numbered_files.h"
#include "store/pending_lists.h"
#include "store/read_queue.h"

namespace kvt {
namespace {

using FaultyStore = transfer_test::Faulty<StoreKit>;

// A base of 12 numbers: titles T2..T13, every third deleted, and a queue
// for IW2BSR naming live, deleted and text-less entries.
struct PackBase : FaultyStore {
  PackBase() {
    for (int n = 2; n <= 13; ++n) storeMessage(n, "B", "TUTTI", "T" + std::to_string(n), "text of T" + std::to_string(n) + "\r\n", n % 3 == 0);
    // A deleted header whose text Del could not remove.
    dir.put("MSG6.DAT", "stray\r\n");
    dir.put("MFIW2BSR", lines({" 13 ", " 4 ", " 9 ", "", " 11 "}));
  }

  // title -> text of every live header, and the titles the queue names.
  struct Snapshot {
    std::map<std::string, std::string> texts;
    std::vector<std::string> queued;
    int last = 0;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() {
    Snapshot s;
    s.last = lastNumberOf(control());
    std::map<int, std::string> titleOf;
    for (int n = 2; n <= s.last; ++n) {
      const MessageHeader h = header(n);
      if (isDeleted(h)) continue;
      EXPECT_EQ(static_cast<int>(h.number), n);
      const std::string title = h.title.substr(0, h.title.find(' '));
      EXPECT_EQ(s.texts.count(title), 0u) << "title twice: " << title;
      s.texts[title] = dir.exists(messageFileName(n)) ? dir.contents(messageFileName(n)) : "<none>";
      titleOf[n] = title;
    }
    for (int n : queueNumbers(dir.contents("MFIW2BSR"))) s.queued.push_back(titleOf.count(n) ? titleOf[n] : "<dangling>");
    return s;
  }
};

TEST(Packing, LiveMessagesRenumberedFrom2WithTheirTextsAndQueue) {
  PackBase t;
  const auto before = t.snapshot();
  t.pending.pendingNumbers[1] = 13;
  t.pending.pendingNumbers[2] = 9;
  t.pending.pendingLoadIndex = 2;

  ASSERT_EQ(
      packBase(t.numbers(),
               t.screen)
          .result,
      PackResult::Packed);

  // Live: 2 4 5 7 8 10 11 13 -> 2..9.
  EXPECT_EQ(lastNumberOf(t.control()), 9);
  EXPECT_EQ(t.dir.contents("KVT.MES").size(), 9u * 128);
  const std::vector<int> oldOf = {0, 0, 2, 4, 5, 7, 8, 10, 11, 13};
  for (int n = 2; n <= 9; ++n) {
    EXPECT_EQ(t.header(n).title.substr(0, 3), "T" + std::to_string(oldOf[static_cast<size_t>(n)]) + (oldOf[static_cast<size_t>(n)] < 10 ? " " : ""));
    EXPECT_EQ(t.dir.contents(messageFileName(n)), "text of T" + std::to_string(oldOf[static_cast<size_t>(n)]) + "\r\n");
  }
  for (int n = 10; n <= 13; ++n) EXPECT_FALSE(t.dir.exists(messageFileName(n))) << n;
  // 13 -> 9, 4 -> 3, 11 -> 8; the deleted 9 leaves the queue.
  EXPECT_EQ(t.dir.contents("MFIW2BSR"), lines({" 9 ", " 3 ", " 8 "}));
  auto after = t.snapshot();
  EXPECT_EQ(after.texts, before.texts);
  EXPECT_EQ(after.queued, (std::vector<std::string>{"T13", "T4", "T11"}));
  // The queue in memory follows.
  EXPECT_EQ(t.pending.pendingLoadIndex, 1);
  EXPECT_EQ(t.pending.pendingNumbers[1], 9);
  // Nothing of the pack is left behind.
  for (const char* name : {"KVT.PAK", "KVT.NEW", "KVT.PLN", "MFIW2BSR.PAK", "MSG9.PAK"}) EXPECT_FALSE(t.dir.exists(name)) << name;
  EXPECT_NE(t.dir.contents("KVT.LOG").find("Archivio compattato: 8 messaggi, ultimo numero 9"), std::string::npos);
  // A second pack finds nothing to do.
  EXPECT_EQ(
      packBase(t.numbers(),
               t.screen)
          .result,
      PackResult::NothingDeleted);
}

// Messages listed and not yet read whole keep waiting through a pack: their
// "D" headers leave the index, so they wait without a number and get a new
// header when read; one whose text was stored (header live, the file not yet
// rewritten) follows its header.
TEST(Packing, WaitingMessagesKeepWaiting) {
  PackBase t;
  t.dir.put(readQueueName("IW2BSR  "), lines({"12:123456:123456 B 1 TUTTI IW2XYZ uno", "0:123457:123457 B 1 TUTTI IW2XYZ due",
                                                "13:123458:123458 B 1 TUTTI IW2XYZ tre"}));
  t.reg.waiting = {{12, "123456", "l"}, {13, "123458", "l"}};
  ASSERT_EQ(
      packBase(t.numbers(),
               t.screen)
          .result,
      PackResult::Packed);
  EXPECT_EQ(t.dir.contents(readQueueName("IW2BSR  ")),
            lines({"0:123456:123456 B 1 TUTTI IW2XYZ uno", "0:123457:123457 B 1 TUTTI IW2XYZ due",
                   "9:123458:123458 B 1 TUTTI IW2XYZ tre"}));
  EXPECT_EQ(t.reg.waiting[0].local, 0);
  EXPECT_EQ(t.reg.waiting[1].local, 9);
}

TEST(Packing, AnOpenBatchIsCheckedFirst) {
  PackBase t;
  // Header 14 registered, its text never read: the batch is open.
  t.storeMessage(14, "B", "TUTTI", "T14", "");
  t.dir.remove("MSG14.DAT");
  ControlRecord c = t.control();
  c.dirtyFlag = "1";
  {
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(t.dir.openRecords(kIndexName, index), 0);
    writeControl(*index, c);
  }
  ASSERT_EQ(
      packBase(t.numbers(),
               t.screen)
          .result,
      PackResult::Packed);
  EXPECT_EQ(t.control().dirtyFlag, "0");
  EXPECT_EQ(lastNumberOf(t.control()), 9);  // 14 was dropped by the check
  EXPECT_EQ(t.snapshot().texts.count("T14"), 0u);
}

// A queue file of a BBS the schedule no longer names is renumbered too.
TEST(Packing, AQueueOfABbsNotInTheScheduleIsRenumbered) {
  PackBase t;
  t.dir.put("MFIK2XYZ", lines({" 13 ", " 5 "}));
  ASSERT_EQ(
      packBase(t.numbers(),
               t.screen)
          .result,
      PackResult::Packed);
  // 13 and 5 are the 8th and 3rd live messages: 9 and 4.
  EXPECT_EQ(t.dir.contents("MFIK2XYZ"), lines({" 9 ", " 4 "}));
  EXPECT_EQ(t.header(9).title.substr(0, 3), "T13");
  EXPECT_FALSE(t.dir.exists("MFIK2XYZ.PAK"));
}

// Texts of deleted headers (left by a kill during expiry's removals) go with
// the pack, so no text lies past the new lastNumber.
TEST(Packing, TheTextsOfDeletedHeadersAreRemoved) {
  PackBase t;
  t.dir.put("MSG12.DAT", "expired\r\n");  // 12 is deleted
  ASSERT_EQ(
      packBase(t.numbers(),
               t.screen)
          .result,
      PackResult::Packed);
  EXPECT_EQ(lastNumberOf(t.control()), 9);
  for (int n = 10; n <= 13; ++n) EXPECT_FALSE(t.dir.exists(messageFileName(n))) << n;
}

// A pack that cannot commit (a full disk) leaves none of its drafts.
TEST(Packing, AFailedPackRemovesAllItsDrafts) {
  for (const char* failing : {"KVT.PLN", "MFIW2BSR.PAK"}) {
    PackBase t;
    const auto before = t.snapshot();
    t.files.failWrite(failing, kErrDiskFull);
    EXPECT_EQ(packBase(BaseNumbers{t.files, t.journal, t.schedule, t.pending,
                                   t.reg},
                       t.screen)
                  .result,
              PackResult::Failed)
        << failing;
    t.files.heal();
    for (const char* draft : {"KVT.NEW", "KVT.PLN", "KVT.PAK", "MFIW2BSR.PAK"}) {
      EXPECT_FALSE(t.dir.exists(draft)) << failing << ": " << draft;
    }
    EXPECT_EQ(t.snapshot(), before) << failing;
  }
}

// With lastNumber behind the records (a crash between composition's header
// write and its control record's), the live headers past it are packed with
// their texts like the others.
TEST(Packing, LiveHeadersPastLastNumberAreKept) {
  FaultyStore t;
  t.storeMessage(2, "B", "TUTTI", "T2", "", true);
  t.storeMessage(3, "B", "TUTTI", "T3", "text of T3\r\n");
  t.storeMessage(4, "B", "TUTTI", "T4", "text of T4\r\n");
  {
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(t.dir.openRecords(kIndexName, index), 0);
    ControlRecord c = t.control();
    c.number = 2;
    ASSERT_EQ(writeControl(*index, c), 0);
  }
  ASSERT_EQ(
      packBase(t.numbers(),
               t.screen)
          .result,
      PackResult::Packed);
  EXPECT_EQ(lastNumberOf(t.control()), 3);
  EXPECT_EQ(t.header(2).title.substr(0, 2), "T3");
  EXPECT_EQ(t.header(3).title.substr(0, 2), "T4");
  EXPECT_EQ(t.dir.contents("MSG2.DAT"), "text of T3\r\n");
  EXPECT_EQ(t.dir.contents("MSG3.DAT"), "text of T4\r\n");
  EXPECT_FALSE(t.dir.exists("MSG4.DAT"));
}

// A deleted header, a live one with its text, a live one without: the
// textless header's new number is the number the live text leaves, so that
// text is no stray and must reach its new number.
TEST(Packing, ALiveTextLeavingTheNumberOfATextlessHeaderIsKept) {
  FaultyStore t;
  t.storeMessage(2, "B", "TUTTI", "T2", "", true);
  t.storeMessage(3, "B", "TUTTI", "T3", "text of T3\r\n");
  t.storeMessage(4, "B", "TUTTI", "T4", "");
  t.dir.remove("MSG4.DAT");
  t.dir.put("MSG2.DAT", "stray\r\n");  // the deleted header's text Del could not remove
  ASSERT_EQ(
      packBase(t.numbers(), t.screen)
          .result,
      PackResult::Packed);
  EXPECT_EQ(t.header(2).title.substr(0, 2), "T3");
  EXPECT_EQ(t.header(3).title.substr(0, 2), "T4");
  EXPECT_EQ(t.dir.contents("MSG2.DAT"), "text of T3\r\n");
  EXPECT_FALSE(t.dir.exists("MSG3.DAT"));
  EXPECT_FALSE(t.dir.exists("MSG4.DAT"));
}

// A plan whose numbers are out of range is damaged: logged, dropped as not
// committed, and no number names another message's file.
TEST(Packing, APlanWithNumbersOutOfRangeIsDropped) {
  const char* const plans[] = {
      "KVTPACK -1 5\r\nEND\r\n",
      "KVTPACK 0 99999999999\r\nEND\r\n",
      "KVTPACK 1 3\r\nM 99999999999 3\r\nEND\r\n",
      "KVTPACK 1 9\r\nM -4 2\r\nEND\r\n",
      "KVTPACK 1 9\r\nM 4 0\r\nEND\r\n",
      "KVTPACK 1 9\r\nM 4 -2\r\nEND\r\n",
      "KVTPACK 1 nan\r\nM 4 2\r\nEND\r\n",
  };
  for (const char* plan : plans) {
    PackBase t;
    const auto before = t.snapshot();
    t.dir.put("KVT.PAK", plan);
    EXPECT_TRUE(finishPack(t.files, t.journal, t.schedule)) << plan;
    EXPECT_FALSE(t.dir.exists("KVT.PAK")) << plan;
    EXPECT_EQ(t.snapshot(), before) << plan;
    EXPECT_FALSE(t.dir.exists("MSG1.DAT")) << plan;
    EXPECT_FALSE(t.errors().empty()) << plan;
  }
}

// A control record far past the file (69 bytes, lastNumber 20000) is no
// full base, and the daily housekeeping takes the records the file holds.
TEST(Packing, HousekeepingTakesTheRecordsTheFileHolds) {
  FaultyStore t;
  ControlRecord c;
  c.number = 20000;
  t.dir.put(kIndexName, std::string(reinterpret_cast<const char*>(encodeRecord(c).data()), 69));
  t.config.keepDays = 30;
  t.clock.setWall(WallTime{2024, 3, 1, 3, 0, 0, 0});
  keepHouse(t.numbers(),
            t.housekeeping, t.notices, t.screen, t.clock,
            t.config.keepDays, false, t.nextCall.nextCallTime);
  EXPECT_EQ(t.notices.full, "");
  EXPECT_EQ(t.dir.contents(kIndexName).size(), 69u);
}

// A crash after every changing step of a pack (the process cut off at the
// Files seam), then the next start-up: the base is as before or as after,
// every live header has its own text, the queue names the same messages.
TEST(PackingCrash, EveryCrashPointEndsBeforeOrAfter) {
  PackBase reference;
  const auto before = reference.snapshot();
  FaultyFiles measure(reference.dir);
  StoreKit measured{measure};
  measured.schedule = reference.schedule;
  ASSERT_EQ(
      packBase(measured.numbers(),
               measured.screen)
          .result,
      PackResult::Packed);
  const auto after = reference.snapshot();
  const int total = measure.changingSteps();
  ASSERT_GT(total, 20);

  int sawBefore = 0, sawAfter = 0;
  for (int cut = 0; cut < total; ++cut) {
    PackBase t;
    FaultyFiles crashing(t.dir);
    StoreKit doomed{crashing};
    doomed.schedule = t.schedule;
    crashing.crashAfter(cut);
    // The result is not looked at: the last cuts fall on the closing log line only.
    packBase(doomed.numbers(),
             doomed.screen);

    // The next start-up, on the disk as the crash left it.
    EXPECT_TRUE(finishPack(t.files, t.journal, t.schedule)) << "cut " << cut;
    const auto now = t.snapshot();
    if (now == before) {
      ++sawBefore;
    } else {
      EXPECT_EQ(now, after) << "cut " << cut;
      ++sawAfter;
    }
    EXPECT_FALSE(t.dir.exists("KVT.PAK")) << "cut " << cut;
    EXPECT_FALSE(t.dir.exists("KVT.NEW")) << "cut " << cut;
    EXPECT_FALSE(t.dir.exists("MFIW2BSR.PAK")) << "cut " << cut;
  }
  EXPECT_GT(sawBefore, 0);
  EXPECT_GT(sawAfter, 0);
}

// The same under a power cut after every changing step of a pack, in every
// form the disk takes. The next start-up still ends before or after,
// and a pack that returned stays done.
TEST(PackingPowerCut, EveryCutEndsBeforeOrAfterAndAFinishedPackStays) {
  int total = 0;
  PackBase::Snapshot before, after;
  {
    PackBase reference;
    before = reference.snapshot();
    PowerCutFiles measure(reference.dir);
    StoreKit measured{measure};
    measured.schedule = reference.schedule;
    ASSERT_EQ(
        packBase(measured.numbers(),
                 measured.screen)
            .result,
        PackResult::Packed);
    after = reference.snapshot();
    total = measure.changingSteps();
  }
  ASSERT_GT(total, 20);
  using Unsynced = PowerCutFiles::Unsynced;
  using NeverSynced = PowerCutFiles::NeverSynced;
  const std::pair<NeverSynced, Unsynced> modes[] = {
      {NeverSynced::Empty, Unsynced::Lost},          {NeverSynced::Absent, Unsynced::Lost},
      {NeverSynced::Empty, Unsynced::LastWriteLands}, {NeverSynced::Empty, Unsynced::TornTail},
      {NeverSynced::Empty, Unsynced::GarbageSector},  {NeverSynced::Empty, Unsynced::TruncateLands},
      {NeverSynced::Absent, Unsynced::DirectoryPrefix}};
  for (const auto& [mode, unsynced] : modes) {
    int sawBefore = 0, sawAfter = 0;
    for (int cut = 0; cut <= total; ++cut) {
      PackBase t;
      PowerCutFiles cutting(t.dir, mode, unsynced);
      StoreKit doomed{cutting};
      doomed.schedule = t.schedule;
      cutting.cutAfter(cut);
      const PackResult result =
          packBase(doomed.numbers(),
                   doomed.screen)
              .result;
      const bool whole = cutting.refusedSteps() == 0;
      ASSERT_EQ(cutting.cut(), kOk);

      EXPECT_TRUE(finishPack(t.files, t.journal, t.schedule)) << "cut " << cut;
      const auto now = t.snapshot();
      if (whole && result == PackResult::Packed) {
        EXPECT_EQ(now, after) << "cut " << cut << ": a finished pack undone";
      }
      if (now == before) {
        ++sawBefore;
      } else {
        EXPECT_EQ(now, after) << "cut " << cut;
        ++sawAfter;
      }
      EXPECT_FALSE(t.dir.exists("KVT.PAK")) << "cut " << cut;
      EXPECT_FALSE(t.dir.exists("KVT.NEW")) << "cut " << cut;
      EXPECT_FALSE(t.dir.exists("MFIW2BSR.PAK")) << "cut " << cut;
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(sawBefore, 0);
    EXPECT_GT(sawAfter, 0);
  }
}

// A pack cut by the power at any step, then the start-up's finishPack cut
// too at any of its own steps, in every form the disk takes: the start-up
// after that still ends before or after the pack.
TEST(PackingPowerCut, AStartUpCutWhileItFinishesAPackIsFinishedByTheNext) {
  PackBase::Snapshot before, after;
  int total = 0;
  {
    PackBase reference;
    before = reference.snapshot();
    PowerCutFiles measure(reference.dir);
    StoreKit measured{measure};
    measured.schedule = reference.schedule;
    packBase(measured.numbers(), measured.screen);
    after = reference.snapshot();
    total = measure.changingSteps();
  }
  using Unsynced = PowerCutFiles::Unsynced;
  using NeverSynced = PowerCutFiles::NeverSynced;
  // The forms that differ for a pack (its files are synced whole before
  // they count; its renames are what the directory keeps or not).
  const std::pair<NeverSynced, Unsynced> modes[] = {{NeverSynced::Absent, Unsynced::DirectoryPrefix},
                                                    {NeverSynced::Empty, Unsynced::GarbageSector}};
  int finishesCut = 0;
  for (const auto& [mode, unsynced] : modes) {
    for (int cut = 0; cut <= total; ++cut) {
      for (int finishCut = 0;; ++finishCut) {
        PackBase t;
        {
          PowerCutFiles cutting(t.dir, mode, unsynced);
          StoreKit doomed{cutting};
          doomed.schedule = t.schedule;
          cutting.cutAfter(cut);
          packBase(doomed.numbers(), doomed.screen);
          ASSERT_EQ(cutting.cut(), kOk);
        }
        if (!t.dir.exists("KVT.PAK")) break;  // nothing for a start-up to finish
        bool finishWhole = false;
        {
          PowerCutFiles cutting(t.dir, mode, unsynced);
          StoreKit starting{cutting};
          starting.schedule = t.schedule;
          cutting.cutAfter(finishCut);
          finishPack(starting.files, starting.journal, starting.schedule);
          finishWhole = cutting.refusedSteps() == 0;
          ASSERT_EQ(cutting.cut(), kOk);
        }
        const std::string where = "pack cut " + std::to_string(cut) + ", start-up cut " + std::to_string(finishCut) +
                                  ", mode " + std::to_string(static_cast<int>(mode)) + "/" +
                                  std::to_string(static_cast<int>(unsynced));
        EXPECT_TRUE(finishPack(t.files, t.journal, t.schedule)) << where;
        const auto now = t.snapshot();
        EXPECT_TRUE(now == before || now == after) << where << [&] {
          std::string out;
          for (const auto& [title, text] : now.texts) out += " " + title + "=" + text.substr(0, text.find('\r'));
          out += " queued:";
          for (const auto& q : now.queued) out += " " + q;
          return out + " last " + std::to_string(now.last);
        }();
        EXPECT_FALSE(t.dir.exists("KVT.PAK")) << where;
        EXPECT_FALSE(t.dir.exists("KVT.NEW")) << where;
        if (::testing::Test::HasFailure()) return;
        if (finishWhole) break;
        ++finishesCut;
      }
    }
  }
  EXPECT_GT(finishesCut, 0);
}

}  // namespace
}  // namespace kvt
