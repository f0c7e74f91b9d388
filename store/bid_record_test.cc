/*
 * Runs the BID record against files held in memory and compares the exact bytes written, line ends
 * included. Several cases load a second BidRecord from the same files, to tell what reached the
 * file from what the first one merely holds in memory. A wrapper that makes writes fail covers the
 * full disk. Each test builds its own files, so none depends on another.
 */
#include "store/bid_record.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/faulty_files.h"
#include "platform/memory_files.h"

namespace kvt {
namespace {

TEST(BidRecord, KeepsBidsAcrossLoadsWithoutRegardToCase) {
  MemoryFiles files;
  BidRecord r;
  ASSERT_EQ(r.load(files), kOk);
  EXPECT_FALSE(r.holds("101_IW2BBS"));
  ASSERT_EQ(r.add(files, "101_iw2bbs", 20000), kOk);
  ASSERT_EQ(r.add(files, "101_IW2BBS", 20001), kOk);  // held: not written again
  ASSERT_EQ(r.add(files, "1001_IW2PMS", 20001), kOk);
  EXPECT_EQ(files.contents(kBidRecordName), "101_IW2BBS 20000\r\n1001_IW2PMS 20001\r\n");
  BidRecord again;
  ASSERT_EQ(again.load(files), kOk);
  EXPECT_TRUE(again.holds("101_IW2BBS"));
  EXPECT_TRUE(again.holds("1001_iw2pms"));
  EXPECT_FALSE(again.holds("102_IW2BBS"));
  // Not BIDs: nothing recorded.
  for (const char* no : {"", "1234567890123", "A B", "A\x1b"}) {
    // Refusing a non-BID is no error: add answers kOk and writes nothing.
    EXPECT_EQ(again.add(files, no, 1), kOk);
    EXPECT_FALSE(again.holds(no));
  }
  EXPECT_EQ(again.size(), 2u);
}

TEST(BidRecord, ReadHeadersShowTheirBid) {
  EXPECT_EQ(bidOfReadHeader("BID (MID)   : 101_IW2BSR"), "101_IW2BSR");
  EXPECT_EQ(bidOfReadHeader("Bid: 7_ik2xyz "), "7_IK2XYZ");
  // In turn: nothing after the colon, a letter where the colon is due, another header line, no
  // colon, and a blank inside the BID.
  for (const char* no : {"BID (MID)   :", "Bidone: 7", "From        : IW2XYZ", "BID 101", "BID : two words"})
    EXPECT_EQ(bidOfReadHeader(no), "") << no;
}

TEST(BidRecord, AppendedTwiceIsHeldOnceAndRewrittenOnce) {
  MemoryFiles files;
  ASSERT_EQ(BidRecord::append(files, "1_A", 5), kOk);
  ASSERT_EQ(BidRecord::append(files, "1_a", 6), kOk);
  BidRecord r;
  r.load(files);
  EXPECT_EQ(r.size(), 1u);
  // The limit is 6 - 30 = -24, so no BID is due; the duplicate counted at load is what forces the
  // rewrite.
  ASSERT_EQ(r.expire(files, 6, 30), kOk);
  EXPECT_EQ(files.contents(kBidRecordName), "1_A 5\r\n");
}

TEST(BidRecord, DamagedLinesAreSkippedAndDroppedAtTheNextRewrite) {
  MemoryFiles files;
  files.put(kBidRecordName, "101_IW2BBS 20000\r\ngarbage\r\n 5\r\n1234567890123 2\r\nX 12x\r\n\x01\x02 3\r\n102_IW2BBS 20001\r\n103_IW2");
  BidRecord r;
  ASSERT_EQ(r.load(files), kOk);
  EXPECT_TRUE(r.holds("101_IW2BBS"));
  EXPECT_TRUE(r.holds("102_IW2BBS"));
  EXPECT_FALSE(r.holds("103_IW2"));
  // The six: "garbage" and the cut-off "103_IW2" have no blank, " 5" has no BID, one BID has 13
  // characters, "12x" is no day, and one BID is control characters.
  EXPECT_EQ(r.skipped(), 6u);
  ASSERT_EQ(r.expire(files, 20001, 30), kOk);
  EXPECT_EQ(files.contents(kBidRecordName), "101_IW2BBS 20000\r\n102_IW2BBS 20001\r\n");
}

TEST(BidRecord, ExpiresWithKeepAndStaysBounded) {
  MemoryFiles files;
  BidRecord r;
  r.load(files);
  for (int d = 0; d < 10; ++d) r.add(files, std::to_string(d) + "_IW2BBS", 100 + d);
  ASSERT_EQ(r.expire(files, 109, 0), kOk);  // KEEP 0 keeps all
  EXPECT_EQ(r.size(), 10u);
  ASSERT_EQ(r.expire(files, 109, 5), kOk);  // older than day 104 go
  EXPECT_FALSE(r.holds("3_IW2BBS"));
  EXPECT_TRUE(r.holds("4_IW2BBS"));
  BidRecord again;
  again.load(files);
  // Days 104 to 109 are left, in the file as well as in memory.
  EXPECT_EQ(again.size(), 6u);

  MemoryFiles big;
  BidRecord b;
  b.load(big);
  // The loop runs one past the bound. All days are equal, so it is the order of adding that makes
  // "0_X" the one to go.
  for (size_t i = 0; i <= kMaxBids; ++i) b.add(big, std::to_string(i) + "_X", 1);
  EXPECT_EQ(b.size(), kMaxBids);
  EXPECT_FALSE(b.holds("0_X"));
  EXPECT_TRUE(b.holds(std::to_string(kMaxBids) + "_X"));
  BidRecord loaded;
  loaded.load(big);
  EXPECT_EQ(loaded.size(), kMaxBids);
}

TEST(BidRecord, AFullDiskKeepsTheOldFileWhole) {
  MemoryFiles mem;
  mem.put(kBidRecordName, "1_A 1\r\n2_A 1\r\n3_A 9\r\n");
  FaultyFiles files(mem);
  BidRecord r;
  r.load(files);
  files.diskFullAfter(0);
  // The limit is day 7, so 1_A and 2_A are due and a rewrite is needed; it fails before the
  // rename, which leaves the old file as it was.
  EXPECT_NE(r.expire(files, 9, 2), kOk);
  EXPECT_EQ(mem.contents(kBidRecordName), "1_A 1\r\n2_A 1\r\n3_A 9\r\n");
  // Far below the bound, this add takes the append path, so both ways of writing are seen to
  // report the error.
  EXPECT_NE(r.add(files, "4_A", 9), kOk);
}

}  // namespace
}  // namespace kvt
