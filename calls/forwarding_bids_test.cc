// The station's own messages in forwarding calls: the BID each is offered
// with, across calls, restarts and a pack of the base.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calls/faulty_call_test_support.h"
#include "fbb/proposal.h"
#include "platform/errors.h"
#include "store/base_numbers.h"
#include "store/bid_serial.h"
#include "store/own_bids.h"
#include "store/packing.h"

namespace kvt {
namespace {

using call_test::FaultyCall;

// A forwarding BBS as far as these tests need one (plain protocol, read
// here by hand): it holds the BIDs of what it took, answers a proposal "+"
// when the BID is new and "-" when it holds it, takes each text up to its
// Ctrl-Z, then has nothing of its own (FF); the station's FQ ends it.
struct HoldingBbs {
  std::set<std::string> held;
  std::vector<std::string> offered;  // BIDs proposed, every call, in order
  std::vector<std::string> titles;   // titles of the texts it took

  static void run(FaultyCall& f) {
    for (int guard = 0; guard < 1000 && f.link.hasIncoming(); ++guard) f.station.call.onSerialData();
  }
  // The BID of an "FB" line's seven fields ("" for any other line).
  static std::string bidOn(const std::string& l) {
    std::vector<std::string> fields;
    for (size_t at = 0, sp = 0; at <= l.size(); at = sp + 1) {
      sp = l.find(' ', at);
      if (sp == std::string::npos) sp = l.size();
      fields.push_back(l.substr(at, sp - at));
    }
    return fields.size() == 7 && fields[0] == "FB" ? fields[5] : "";
  }
  static std::vector<std::string> lines(const std::string& bytes) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t cr; (cr = bytes.find('\r', at)) != std::string::npos; at = cr + 1) out.push_back(bytes.substr(at, cr - at));
    return out;
  }

  // One call from the BBS's greeting to the station's FQ.
  void serve(FaultyCall& f) {
    f.link.takeWritten();
    f.link.feed("[FBB-7.0.11-AB1FHMRX$]\rHello.\r" + std::string(call_test::kPromptLine) + "\r");
    run(f);
    std::string answers;
    std::vector<std::string> bids;
    for (const std::string& l : lines(f.link.takeWritten())) {
      const std::string bid = bidOn(l);
      if (bid.empty()) continue;
      bids.push_back(bid);
      offered.push_back(bid);
      answers += held.count(bid) != 0 ? '-' : '+';
    }
    if (bids.empty()) return;
    f.link.feed("FS " + answers + "\r");
    run(f);
    const std::string texts = f.link.takeWritten();
    size_t at = 0;
    for (size_t i = 0; i < bids.size(); ++i) {
      if (answers[i] != '+') continue;
      const size_t end = texts.find('\x1a', at);
      ASSERT_NE(end, std::string::npos) << texts;
      titles.push_back(texts.substr(at, texts.find('\r', at) - at));
      held.insert(bids[i]);
      at = end + 2;
    }
    f.link.feed("FF\r");
    run(f);
    EXPECT_EQ(f.link.takeWritten().substr(0, 3), "FQ\r");
  }
};

struct ForwardingCall : ::testing::Test {
  std::unique_ptr<FaultyCall> f = std::make_unique<FaultyCall>();
  HoldingBbs bbs;

  void SetUp() override { setUp(*f); }
  static void setUp(FaultyCall& k) {
    SoftwareProfile p = k.station.config.profiles.at(0);
    p.forward = SoftwareProfile::Forward::kPlain;
    k.station.config.profiles = {p};
    k.clock.setWall(WallTime{2027, 1, 4, 6, 0, 0, 0});
  }
  // The program ends and starts again on the same directory.
  void restart() {
    auto next = std::make_unique<FaultyCall>();
    setUp(*next);
    std::vector<std::string> names;
    f->disk.listNames(names);
    for (const std::string& n : names) next->disk.write(n, f->disk.read(n));
    next->clock.setWall(f->clock.now());
    f = std::move(next);
  }
  void call() {
    f->clock.advance(3600);
    f->startCall();
    bbs.serve(*f);
  }
  void queue(const std::string& numbers) { f->disk.write("MFIW2BSR", numbers); }
  void pack() {
    BaseNumbers numbers{f->files, f->station.journal, f->station.schedule, f->station.pending, f->station.reg,
                        f->station.messageBase};
    ASSERT_EQ(packBase(numbers, f->screen).result, PackResult::Packed);
  }
};

// The mail lost in the lab: a message numbered as one delivered before it
// (here after a pack) was offered with that one's BID, the BBS said it
// held it, and the station dropped it unsent.
TEST_F(ForwardingCall, AMessageRenumberedByThePackIsNotTakenForTheOneBefore) {
  f->storeMessage(2, "P ", "IW2XYZ", "PRIMO", "primo\r\n");
  f->storeMessage(3, "P ", "IW2XYZ", "SECONDO", "secondo\r\n");
  queue(" 2 \r\n");
  call();
  ASSERT_EQ(bbs.titles, std::vector<std::string>{"PRIMO"});
  EXPECT_FALSE(f->disk.exists("MFIW2BSR"));
  // The operator deletes the first, queues the second; the pack makes it 2.
  f->storeMessage(2, "P ", "IW2XYZ", "PRIMO", "", true);
  queue(" 3 \r\n");
  pack();
  ASSERT_EQ(f->disk.read("MFIW2BSR"), " 2 \r\n");
  restart();
  call();
  ASSERT_EQ(bbs.offered.size(), 2u);
  EXPECT_NE(bbs.offered[1], bbs.offered[0]);
  EXPECT_EQ(bbs.titles, (std::vector<std::string>{"PRIMO", "SECONDO"})) << "the second message never reached the BBS";
  for (const std::string& b : bbs.offered) EXPECT_LE(b.size(), 12u);
}

// A message the BBS did not take (it answered "later") is offered again
// with the same BID: in the same run, after a restart, after a pack that
// gave it another number.
TEST_F(ForwardingCall, TheSameMessageGoesWithTheSameBidEveryCall) {
  f->storeMessage(2, "P ", "IW2XYZ", "VECCHIO", "vecchio\r\n", true);
  f->storeMessage(3, "P ", "IW2XYZ", "TERZO", "terzo\r\n");
  f->storeMessage(4, "P ", "IW2XYZ", "QUARTO", "quarto\r\n");
  queue(" 3 \r\n 4 \r\n");
  // The proposals answered "later": both stay queued.
  auto offerOnce = [&] {
    f->link.takeWritten();
    f->clock.advance(3600);
    f->startCall();
    f->link.feed("[FBB-7.0.11-AB1FHMRX$]\r" + std::string(call_test::kPromptLine) + "\r");
    HoldingBbs::run(*f);
    std::vector<std::string> bids;
    for (const std::string& l : HoldingBbs::lines(f->link.takeWritten())) {
      if (const std::string bid = HoldingBbs::bidOn(l); !bid.empty()) bids.push_back(bid);
    }
    f->link.feed("FS ==\rFF\r");
    HoldingBbs::run(*f);
    return bids;
  };
  const std::vector<std::string> first = offerOnce();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0], first[1]);
  f->station.call.start();
  EXPECT_EQ(offerOnce(), first) << "another call";
  restart();
  EXPECT_EQ(offerOnce(), first) << "after a restart";
  pack();
  ASSERT_EQ(f->disk.read("MFIW2BSR"), " 2 \r\n 3 \r\n");
  restart();
  EXPECT_EQ(offerOnce(), first) << "after the pack";
  EXPECT_EQ(f->disk.read("KVT.ERR"), "");
}

// Without a BID made durable a message is not offered: it stays queued.
TEST_F(ForwardingCall, AMessageWithoutADurableBidWaitsForTheNextCall) {
  f->storeMessage(2, "P ", "IW2XYZ", "UNO", "uno\r\n");
  queue(" 2 \r\n");
  f->files.failCreate("KVTSER.TMP", kErrDiskFull, 1);
  call();
  EXPECT_TRUE(bbs.offered.empty());
  EXPECT_EQ(f->disk.read("MFIW2BSR"), " 2 \r\n");
  EXPECT_NE(f->disk.read("KVT.ERR").find(" 7250 "), std::string::npos) << f->disk.read("KVT.ERR");
  restart();
  call();
  EXPECT_EQ(bbs.titles, std::vector<std::string>{"UNO"});
}

// What a forwarding session delivered counts in the call's end line, as
// the messages a user's call sends do.
TEST_F(ForwardingCall, TheCallsEndLineCountsTheMessagesForwarded) {
  f->storeMessage(2, "P ", "IW2XYZ", "UNO", "uno\r\n");
  f->storeMessage(3, "P ", "IW2XYZ", "DUE", "due\r\n");
  queue(" 2 \r\n 3 \r\n");
  call();
  ASSERT_EQ(bbs.titles, (std::vector<std::string>{"UNO", "DUE"}));
  f->link.feed("*** DISCONNECTED\r");
  HoldingBbs::run(*f);
  EXPECT_FALSE(f->station.call.active());
  const std::string log = f->disk.read("KVT.LOG");
  EXPECT_NE(log.find("Inoltro concluso: 2 inviati, 0 ricevuti"), std::string::npos) << log;
  EXPECT_NE(log.find("messaggi inviati 2 letti 0,"), std::string::npos) << log;
}

}  // namespace
}  // namespace kvt
