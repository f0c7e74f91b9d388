/*
 * Runs the forwarded-message store and the partial-stream store over in-memory files and reads the
 * results back from the index, the text files and the BID record. The fixture's store helper folds
 * success and failure into one number. One test injects a create failure, and the power-cut test
 * builds its own message base over files that can be cut, then inspects what the directory beneath
 * them holds.
 */
#include "store/forwarded_store.h"

#include <gtest/gtest.h>

#include <string>

#include "store/test_kit.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "platform/power_cut_files.h"
#include "store/message_base.h"

namespace kvt {
namespace {

class ForwardedStoreTest : public ::testing::Test {
 protected:
  ForwardedStoreTest() {
    t.dir.put("KVT.MES", "\r\n");
    bids.load(t.files);
  }
  // Gives the new message number, or the error negated, so one comparison covers both outcomes.
  int store(const ForwardedHeader& h, const std::string& text) {
    int n = 0;
    const int err = storeForwardedMessage(t.messageBase, t.files, t.journal, bids, t.clock.now(), h, text, n);
    return err == 0 ? n : -err;
  }
  MessageHeader header(int n) {
    std::unique_ptr<RecordFile> f;
    t.files.openRecords(kIndexName, f);
    MessageHeader h;
    readHeader(*f, n, h);
    return h;
  }
  StoreKit t;
  BidRecord bids;
};

ForwardedHeader fbbHeader() {
  ForwardedHeader h;
  h.type = 'B';
  h.from = "iw2xyz";
  h.to = "ALL";
  h.route = "ITA.EU";
  h.title = "Bulletin for Italy, with a title longer than the field";
  h.bid = "104_IW2BBS";
  return h;
}

TEST_F(ForwardedStoreTest, StoresLikeAReadMessageWithItsBid) {
  const std::string text = "R:270104/0109Z @:IW2BBS.ILOM.ITA.EU #:104\r\n\r\nThis is a bulletin for Italy.\r\n73 de Luigi\r\n";
  const int n = store(fbbHeader(), text);
  // Record 1 of the index is the control record, so message numbers begin at 2.
  ASSERT_GE(n, 2);
  const MessageHeader h = header(n);
  EXPECT_EQ(h.status, " ");
  EXPECT_EQ(h.type, "B ");
  EXPECT_EQ(h.from, "IW2XYZ  ");
  EXPECT_EQ(h.to, "ALL     ");
  EXPECT_EQ(h.atBbs, "@ITA    ");
  // The title field holds 25 characters, so the cut falls just after "with ".
  EXPECT_EQ(h.title, "Bulletin for Italy, with ");
  EXPECT_EQ(h.size, fitRight(std::to_string(text.size()), 6));
  EXPECT_EQ(t.dir.contents(messageFileName(n)), text);
  EXPECT_TRUE(bids.holds("104_IW2BBS"));
  BidRecord again;
  again.load(t.files);
  // A record loaded afresh proves the BID reached the file, and the lower-case lookup that case
  // does not matter.
  EXPECT_TRUE(again.holds("104_iw2bbs"));
  // The store does not refuse a BID it already holds; the same message simply goes in again.
  EXPECT_EQ(store(fbbHeader(), text), n + 1) << "the next gets the next number";
}

TEST_F(ForwardedStoreTest, AFailedTextLeavesNothingLive) {
  t.files.failCreate(messageFileName(2), kErrDiskFull);
  EXPECT_EQ(store(fbbHeader(), "x\r\n"), -kErrDiskFull);
  // The header goes in marked deleted before the text is written, so a failed text leaves it that
  // way.
  EXPECT_EQ(header(2).status, "D");
  EXPECT_FALSE(bids.holds("104_IW2BBS"));
}

TEST_F(ForwardedStoreTest, PartialStreamsSurviveBinaryBytes) {
  std::string stream;
  // 7 and 256 share no factor, so 256 steps already pass through every byte value; i = 150 gives
  // 1050, which is 26, Ctrl-Z.
  for (int i = 0; i < 700; ++i) stream.push_back(static_cast<char>(i * 7));  // Ctrl-Z, NUL, CR, LF among them
  ASSERT_EQ(savePartial(t.files, "IW2BBS", "113_IW2BBS", stream), 0);
  EXPECT_EQ(loadPartial(t.files, "IW2BBS", "113_IW2BBS"), stream);
  EXPECT_EQ(loadPartial(t.files, "IW2BBS", "114_IW2BBS"), "");
  EXPECT_EQ(loadPartial(t.files, "IW2BSR", "113_IW2BBS"), "");
  ASSERT_EQ(savePartial(t.files, "IW2BBS", "113_IW2BBS", ""), 0);
  EXPECT_FALSE(t.files.exists(partialFileName("IW2BBS")));
  // With no CR LF there is no BID line to match, so nothing is resumed.
  t.dir.put(partialFileName("IW2BBS"), "garbage");
  EXPECT_EQ(loadPartial(t.files, "IW2BBS", "113_IW2BBS"), "");
}

// What the store returns is on the disk: the station's next F line tells
// the BBS the message is held. On files of their own, with no side image
// of the station's to lean on, a cut right after the store finds the
// message live with its text and its BID held.
TEST(ForwardedStorePowerCut, AStoredMessageIsLiveWithItsBidWhenTheStoreReturns) {
  StoreKit t;
  t.dir.put("KVT.MES", "\r\n");
  PowerCutFiles cutting(t.dir);
  // The base must write through the cutting files too, or the cut would not touch its index.
  MessageBase base(cutting, t.journal);
  BidRecord bids;
  ASSERT_EQ(bids.load(cutting), 0);
  int n = 0;
  ASSERT_EQ(storeForwardedMessage(base, cutting, t.journal, bids, t.clock.now(), fbbHeader(), "testo\r\n", n), 0);
  ASSERT_EQ(cutting.cut(), 0);
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(t.dir.openRecords(kIndexName, index), 0);
  MessageHeader h;
  ASSERT_EQ(readHeader(*index, n, h), 0);
  EXPECT_EQ(h.status, " ");
  EXPECT_EQ(t.dir.contents(messageFileName(n)), "testo\r\n");
  BidRecord after;
  ASSERT_EQ(after.load(t.dir), 0);
  EXPECT_TRUE(after.holds("104_IW2BBS"));
}

}  // namespace
}  // namespace kvt
