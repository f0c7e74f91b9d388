#include "store/own_bids.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/error_places.h"
#include "core/test_kit.h"
#include "platform/errors.h"
#include "store/bid_serial.h"

namespace kvt {
namespace {

constexpr int kPlace = place::kForwardOwnBid;

OwnMessage message(int n, const std::string& title, const std::string& to = "IW2XYZ") {
  OwnMessage m;
  m.number = n;
  m.header.to = fitLeft(to, 8);
  m.header.date = "04/01/27";
  m.header.time = "06:00";
  m.header.title = fitLeft(title, 25);
  return m;
}

struct OwnBidsTest : ::testing::Test {
  CoreKit kit;
  void SetUp() override { kit.clock.setWall(WallTime{2027, 1, 4, 6, 0, 0, 0}); }

  // The BIDs of these messages as a call asks for them: the record read
  // from the disk again each time, as a new call (or a restart) does.
  std::vector<std::string> bidsOf(const std::vector<OwnMessage>& ms, int* err = nullptr) {
    OwnBids given;
    EXPECT_EQ(given.load(kit.files), kOk);
    std::vector<std::string> bids;
    const int e = given.assign(kit.files, kit.journal, kPlace, kit.clock.now(), "IW2PMS", ms, bids);
    if (err != nullptr) *err = e;
    return bids;
  }
  std::string bidOf(const OwnMessage& m) { return bidsOf({m}).at(0); }
  std::string log() const { return kit.dir.contents("KVT.LOG"); }
};

TEST_F(OwnBidsTest, EachMessageItsOwnBidAndTheSameOneEveryTime) {
  const auto first = bidsOf({message(2, "UNO"), message(3, "DUE")});
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0], first[1]);
  for (const std::string& b : first) {
    EXPECT_LE(b.size(), 12u);
    EXPECT_EQ(b.substr(b.find('_')), "_IW2PMS") << b;
  }
  // Asked again (another call, a restart), in another order, with a new
  // message between them: the same BIDs, and the serial not moved for them.
  const std::string counter = kit.dir.contents(kBidSerialName);
  kit.clock.advance(3600);
  const auto again = bidsOf({message(3, "DUE"), message(4, "TRE"), message(2, "UNO")});
  EXPECT_EQ(again[0], first[1]);
  EXPECT_EQ(again[2], first[0]);
  EXPECT_EQ(std::set<std::string>(again.begin(), again.end()).size(), 3u);
  EXPECT_NE(kit.dir.contents(kBidSerialName), counter);
  const std::string now = kit.dir.contents(kBidSerialName);
  bidsOf({message(2, "UNO")});
  EXPECT_EQ(kit.dir.contents(kBidSerialName), now) << "a BID given before takes no serial";
}

// The lost mail: a number that came to another message (the pack
// renumbered the base, a second directory) must not bring the old BID.
TEST_F(OwnBidsTest, ANumberTakenByAnotherMessageGetsANewBid) {
  const std::string old = bidOf(message(2, "PRIMO"));
  EXPECT_NE(bidOf(message(2, "SECONDO")), old);
  EXPECT_NE(bidOf(message(2, "PRIMO", "IW2ABC")), old);
  std::set<std::string> seen{old};
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(seen.insert(bidOf(message(2, "M" + std::to_string(i)))).second);
}

TEST_F(OwnBidsTest, TheSerialKeepsPaceWithTheClockAndNeverGoesBack) {
  const std::string a = bidOf(message(2, "A"));
  EXPECT_EQ(serialOfBid(a), clockSerial(kit.clock.now()));
  kit.clock.advance(10 * 60);
  EXPECT_EQ(serialOfBid(bidOf(message(3, "B"))), serialOfBid(a) + 10);
  // Many at once run ahead of the clock; a clock set back a year does not
  // bring the serial back.
  const auto burst = bidsOf({message(4, "C"), message(5, "D"), message(6, "E")});
  kit.clock.setWall(WallTime{2026, 1, 4, 6, 0, 0, 0});
  const int64_t after = serialOfBid(bidOf(message(7, "F")));
  EXPECT_EQ(after, serialOfBid(burst[2]) + 1);
}

TEST_F(OwnBidsTest, AMissingOrDamagedCounterRestartsPastEveryBidGivenAndIsLogged) {
  // The counter ran ahead of the clock (a burst): its messages are in OWNBID.
  const auto burst = bidsOf({message(2, "A"), message(3, "B"), message(4, "C"), message(5, "D")});
  const std::set<std::string> before(burst.begin(), burst.end());
  struct Case {
    const char* name;
    std::string counter;  // "" = missing
  };
  const Case cases[] = {{"missing", ""},
                        {"torn", "12"},
                        {"not a number", "ABC 00000000\r\n"},
                        {"wrong check", "5 00000000\r\n"},
                        {"garbage", std::string("\0\0\0\0\xff\r\n", 7)},
                        {"too big", formatBidSerial(kMaxBidSerial + 2)}};
  int fresh = 10;
  for (const Case& c : cases) {
    if (c.counter.empty()) {
      kit.dir.remove(kBidSerialName);
    } else {
      kit.dir.put(kBidSerialName, c.counter);
    }
    int err = -1;
    const std::string b = bidsOf({message(fresh++, c.name)}, &err).at(0);
    EXPECT_EQ(err, kOk) << c.name;
    ASSERT_FALSE(b.empty()) << c.name;
    EXPECT_EQ(before.count(b), 0u) << c.name << ": " << b << " repeats one given before";
    EXPECT_GT(serialOfBid(b), serialOfBid(burst[3])) << c.name;
    EXPECT_TRUE(parseBidSerial(kit.dir.contents(kBidSerialName))) << c.name << ": the counter written again";
    EXPECT_NE(log().find(c.counter.empty() ? "Contatore BID assente (KVT.SER): riparto da "
                                           : "Contatore BID danneggiato (KVT.SER): riparto da "),
              std::string::npos)
        << c.name << log();
  }
  EXPECT_EQ(kit.dir.contents("KVT.ERR"), "");
}

TEST_F(OwnBidsTest, NoBidIsOfferedThatIsNotDurable) {
  // The counter cannot be written: no BID at all, OWNBID untouched.
  kit.files.failCreate("KVTSER.TMP", kErrDiskFull, 1);
  int err = kOk;
  EXPECT_EQ(bidsOf({message(2, "A")}, &err), std::vector<std::string>{""});
  EXPECT_EQ(err, kErrDiskFull);
  EXPECT_FALSE(kit.dir.exists(kOwnBidsName));
  EXPECT_NE(kit.dir.contents("KVT.ERR").find(" 7250 "), std::string::npos) << kit.dir.contents("KVT.ERR");
  // The serial went durable, OWNBID not: that serial is burned, the next
  // try takes another.
  kit.files.failAppend(kOwnBidsName, kErrDiskFull, 1);
  EXPECT_EQ(bidsOf({message(2, "A")}, &err), std::vector<std::string>{""});
  const auto burned = parseBidSerial(kit.dir.contents(kBidSerialName));
  ASSERT_TRUE(burned);
  const std::string b = bidOf(message(2, "A"));
  EXPECT_EQ(serialOfBid(b), *burned);
  EXPECT_EQ(bidOf(message(2, "A")), b);
}

// A record edited up to the last serial: no BID that could repeat.
TEST_F(OwnBidsTest, NoBidOnceTheSerialsRunOut) {
  kit.dir.put(kOwnBidsName, "2 ZZZZZ_IW2PMS " + ownBidMark(message(2, "A").header) + "\r\n");
  int err = kOk;
  EXPECT_EQ(bidsOf({message(3, "B")}, &err), std::vector<std::string>{""});
  EXPECT_EQ(err, kErrOverflow);
  EXPECT_FALSE(kit.dir.exists(kBidSerialName));
  EXPECT_EQ(bidOf(message(2, "A")), "ZZZZZ_IW2PMS") << "a BID given before still goes";
  kit.dir.put(kOwnBidsName, "");
  kit.dir.put(kBidSerialName, formatBidSerial(kMaxBidSerial));
  EXPECT_EQ(bidOf(message(3, "B")), "ZZZZZ_IW2PMS");
  EXPECT_EQ(bidOf(message(4, "C")), "");
}

TEST_F(OwnBidsTest, DamagedLinesAreSkippedAndTheLastLineOfANumberCounts) {
  const std::string good = bidOf(message(2, "A"));
  const std::string line = kit.dir.contents(kOwnBidsName);
  kit.dir.put(kOwnBidsName, "junk\r\n1 X_Y 00000000\r\n3 _ 0000000\r\n" + line + "2 A_B zzzzzzzz\r\n\x01\x02\r\n2 TORN_");
  EXPECT_EQ(bidOf(message(2, "A")), good);
  // A later line for the number wins (a new BID after its mark changed).
  const std::string other = bidOf(message(2, "B"));
  EXPECT_NE(other, good);
  OwnBids r;
  ASSERT_EQ(r.load(kit.files), kOk);
  EXPECT_EQ(r.bidOf(2, message(2, "B").header), other);
  EXPECT_EQ(r.bidOf(2, message(2, "A").header), "");
  // After a Ctrl-Z nothing is read: the next BID's line must not go there.
  kit.dir.put(kOwnBidsName, kit.dir.contents(kOwnBidsName) + "\x1a\r\n");
  const std::string third = bidOf(message(3, "C"));
  EXPECT_EQ(bidOf(message(3, "C")), third);
  EXPECT_EQ(bidOf(message(2, "B")), other);
}

TEST_F(OwnBidsTest, ThePackRenumbersTheRecordWithTheBase) {
  const auto bids = bidsOf({message(3, "A"), message(5, "B"), message(9, "C")});
  Renumbering map;
  map.newNumber.assign(10, 0);
  map.newNumber[5] = 2;  // 3 deleted, 5 and 9 move down
  map.newNumber[9] = 3;
  kit.dir.put(kOwnBidsName, renumberOwnBids(kit.dir.contents(kOwnBidsName), map));
  EXPECT_EQ(ownBidNumbers(kit.dir.contents(kOwnBidsName)), (std::vector<int>{2, 3}));
  EXPECT_EQ(bidOf(message(2, "B")), bids[1]);
  EXPECT_EQ(bidOf(message(3, "C")), bids[2]);
  // The new message 4 is not the old 3's: a new BID.
  const std::string fresh = bidOf(message(4, "D"));
  EXPECT_EQ(std::count(bids.begin(), bids.end(), fresh), 0);
}

TEST_F(OwnBidsTest, TheRecordStaysBounded) {
  std::vector<OwnMessage> many;
  for (int n = 2; n < 2 + static_cast<int>(kMaxOwnBids) + 5; ++n) many.push_back(message(2 + n % 9000, "M" + std::to_string(n)));
  std::vector<std::string> last;
  for (size_t i = 0; i < many.size(); i += 500) {
    std::vector<OwnMessage> part(many.begin() + static_cast<long>(i), many.begin() + static_cast<long>(std::min(i + 500, many.size())));
    last = bidsOf(part);
  }
  OwnBids r;
  ASSERT_EQ(r.load(kit.files), kOk);
  EXPECT_LE(r.size(), kMaxOwnBids);
  EXPECT_EQ(r.bidOf(many.back().number, many.back().header), last.back()) << "the newest are kept";
}

TEST(BidSerial, TheFileReadsBackAndAnythingElseIsDamaged) {
  for (const int64_t v : {int64_t{0}, int64_t{1587600}, kMaxBidSerial + 1}) {
    EXPECT_EQ(parseBidSerial(formatBidSerial(v)), v);
  }
  const std::string ok = formatBidSerial(1234);
  for (const std::string& bad : {std::string(), ok.substr(0, ok.size() - 2), ok + "x", " " + ok, "01234" + ok.substr(4),
                                 ok.substr(0, 5) + "0" + ok.substr(6)}) {
    EXPECT_FALSE(parseBidSerial(bad)) << bad;
  }
  EXPECT_EQ(clockSerial(WallTime{2024, 1, 1, 0, 0, 59, 0}), 0);
  EXPECT_EQ(clockSerial(WallTime{2024, 1, 2, 0, 1, 0, 0}), 1441);
  EXPECT_EQ(clockSerial(WallTime{1999, 1, 1, 0, 0, 0, 0}), 0);
}

}  // namespace
}  // namespace kvt
