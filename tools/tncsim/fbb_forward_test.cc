// The simulator's forwarding BBS against the station's forwarding session:
// two implementations written apart, talking byte for byte.
#include "tools/tncsim/fbb_forward.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fbb/forward_session.h"

namespace tncsim {
namespace {

// The station's memory for these tests. The same book is handed to several connections, so what
// one call stored or kept in part decides the answers of the next.
struct StationBook : kvt::ForwardBook {
  std::set<std::string> held;
  std::map<std::string, std::string> part;
  std::map<std::string, std::string> stored;  // bid -> text
  std::vector<size_t> done;
  kvt::Decision decide(const kvt::Proposal& p) override {
    // Held comes before partial, so a message already stored is refused and not resumed.
    if (held.count(p.bid)) return {kvt::Answer::kHave, {}};
    if (part.count(p.bid)) return {kvt::Answer::kResume, part[p.bid]};
    return {};
  }
  bool store(const kvt::Proposal& p, const std::string&, const std::string& text) override {
    stored[p.bid] = text;
    held.insert(p.bid);
    return true;
  }
  void keepPartial(const kvt::Proposal& p, const std::string& s) override {
    // An empty stream clears the entry; otherwise decide() would ask for a resume again.
    if (s.empty()) {
      part.erase(p.bid);
    } else {
      part[p.bid] = s;
    }
  }
  // The answer is ignored on purpose of the count: an item the BBS refused is noted as done like
  // one it took.
  void delivered(size_t i, kvt::Answer) override { done.push_back(i); }
};

// The text depends on n and lines alone, so a test can build it again and compare. Its CR LF ends
// are those FwdItem asks for.
std::string textOf(int n, int lines) {
  std::string t;
  for (int i = 0; i < lines; ++i) t += "Riga " + std::to_string(i) + " del messaggio " + std::to_string(n) + ", 73 de IW2BBS\r\n";
  return t;
}

// BIDs 500 to 502 with 20, 60 and 100 lines; the last is a bulletin to ALL. Each call builds equal
// items, which the tests use as the expected values.
std::vector<FwdItem> bbsItems() {
  std::vector<FwdItem> v;
  for (int i = 0; i < 3; ++i) {
    FwdItem it;
    it.bid = std::to_string(500 + i) + "_IW2BBS";
    it.type = i == 2 ? 'B' : 'P';
    it.from = "IW2XYZ";
    it.at = i == 2 ? "ITA" : "IW2ABC";
    it.to = i == 2 ? "ALL" : "IW2ABC";
    it.title = "Dal BBS " + std::to_string(i);
    it.text = textOf(i, 20 + 40 * i);
    v.push_back(it);
  }
  return v;
}

// BIDs 10 and 11. The texts are numbered from 100, so none equals a text of bbsItems().
std::vector<kvt::OutgoingMessage> stationQueue() {
  std::vector<kvt::OutgoingMessage> q;
  for (int i = 0; i < 2; ++i) {
    kvt::OutgoingMessage m;
    m.proposal.type = 'P';
    m.proposal.from = "IW2ABC";
    m.proposal.route = "IW2BBS";
    m.proposal.to = "IW2XYZ";
    m.proposal.bid = std::to_string(10 + i) + "_IW2ABC";
    m.title = "Dalla stazione " + std::to_string(i);
    m.text = textOf(100 + i, 5);
    q.push_back(m);
  }
  return q;
}

struct Connection {
  bool hungUp = false;
  std::vector<std::string> events;
  kvt::ForwardSession::Step step{};
};

// One connection: the station's SID exchange is done; both sides pump
// until neither has anything to say.
Connection connect(bool b1, StationBook& book, std::vector<kvt::OutgoingMessage> queue, FwdMemory& mem, FwdFaults& faults) {
  Connection r;
  std::string toStation;
  // The callbacks only collect bytes and note the hang-up. Neither side is called from inside the
  // other; the loop below hands the bytes over.
  FbbForward bbs(b1, bbsItems(), mem, faults,
                 {[&](std::string_view b) { toStation += b; }, [&](std::string_view e) { r.events.emplace_back(e); },
                  [&] { r.hungUp = true; }});
  kvt::ForwardSession s(book, std::move(queue), b1 ? 1 : -1);
  s.start();
  // The limit ends a conversation that would go round for ever; the checks in the tests then show
  // it.
  for (int round = 0; round < 100; ++round) {
    const std::string toBbs = s.takeOutput();
    if (!toBbs.empty()) bbs.input(toBbs);
    // Emptied before the station reads, so each byte is delivered once.
    const std::string in = std::exchange(toStation, {});
    if (!in.empty()) s.receive(in);
    // The station hears of the hang-up only after it was given the bytes sent before it, such as
    // the final FQ or the first part of a cut message.
    if (r.hungUp && toStation.empty()) {
      s.disconnected();
      break;
    }
    if (toBbs.empty() && in.empty()) break;
  }
  if (s.step() == kvt::ForwardSession::Step::kDone) bbs.linkLost();  // the station hangs up after FQ
  r.step = s.step();
  return r;
}

// The second call runs on the same book and memory: all three items are marked forwarded, so the
// BBS answers the station's FF with FQ and nothing is stored anew.
TEST(FbbForward, WholeSessionBothWaysInBothModes) {
  for (const bool b1 : {true, false}) {
    StationBook book;
    FwdMemory mem;
    FwdFaults faults;
    const Connection r = connect(b1, book, stationQueue(), mem, faults);
    EXPECT_EQ(r.step, kvt::ForwardSession::Step::kDone) << b1;
    ASSERT_EQ(mem.received.size(), 2u) << b1;
    EXPECT_EQ(mem.received[0].text, stationQueue()[0].text);
    EXPECT_EQ(mem.received[1].title, "Dalla stazione 1");
    EXPECT_EQ(book.done, (std::vector<size_t>{0, 1}));
    ASSERT_EQ(book.stored.size(), 3u);
    for (const FwdItem& it : bbsItems()) EXPECT_EQ(book.stored[it.bid], it.text) << it.bid;
    EXPECT_EQ(mem.forwarded.size(), 3u) << "marked at the station's FF";
    // The next call has nothing either way.
    const Connection again = connect(b1, book, {}, mem, faults);
    EXPECT_EQ(again.step, kvt::ForwardSession::Step::kDone);
    EXPECT_EQ(book.stored.size(), 3u);
  }
}

// One message is held on each side, so of two and three offered one and two are transferred. The
// refused 501 is marked forwarded at once, without a transfer.
TEST(FbbForward, HeldBidsAreRefusedBothWays) {
  StationBook book;
  book.held.insert("501_IW2BBS");
  FwdMemory mem;
  mem.heldBids.insert("10_IW2ABC");
  FwdFaults faults;
  const Connection r = connect(true, book, stationQueue(), mem, faults);
  EXPECT_EQ(r.step, kvt::ForwardSession::Step::kDone);
  ASSERT_EQ(mem.received.size(), 1u);
  EXPECT_EQ(mem.received[0].bid, "11_IW2ABC");
  EXPECT_EQ(book.done, (std::vector<size_t>{0, 1})) << "the held one leaves the queue too";
  EXPECT_EQ(book.stored.count("501_IW2BBS"), 0u);
  EXPECT_EQ(book.stored.size(), 2u);
  EXPECT_EQ(mem.forwarded.count("501_IW2BBS"), 1u);
}

TEST(FbbForward, ACutMessageIsResumedByTheNextCall) {
  StationBook book;
  FwdMemory mem;
  FwdFaults faults;
  // The header takes 2 + 17 bytes for the title "Dal BBS 0", and the first block begins with 2
  // more, which leaves 79 bytes of the stream before the hang-up.
  faults.cutAfterBytes = 100;
  // Only the BBS's items: the first is cut after 100 bytes of its frames,
  // nothing is stored whole or marked forwarded.
  const Connection cut = connect(true, book, {}, mem, faults);
  EXPECT_TRUE(cut.hungUp);
  EXPECT_EQ(cut.step, kvt::ForwardSession::Step::kFailed);
  EXPECT_EQ(book.stored.size(), 0u);
  ASSERT_EQ(book.part.size(), 1u);
  EXPECT_TRUE(mem.forwarded.empty());
  // The same faults object serves again: the cut set itself back to -1, so this call runs to its
  // end and can resume from book.part.
  const Connection next = connect(true, book, {}, mem, faults);
  EXPECT_EQ(next.step, kvt::ForwardSession::Step::kDone);
  ASSERT_EQ(book.stored.size(), 3u);
  for (const FwdItem& it : bbsItems()) EXPECT_EQ(book.stored[it.bid], it.text) << it.bid;
  EXPECT_TRUE(book.part.empty());
}

TEST(FbbForward, ACorruptedStreamIsNotStoredAndComesAgain) {
  StationBook book;
  FwdMemory mem;
  FwdFaults faults;
  // Index 1 is BID 501, the second of the block, so the message before it travels undamaged in the
  // same call.
  faults.damageItem = 1;
  const Connection bad = connect(true, book, {}, mem, faults);
  EXPECT_EQ(bad.step, kvt::ForwardSession::Step::kFailed);
  EXPECT_EQ(book.stored.count("501_IW2BBS"), 0u);
  EXPECT_TRUE(mem.forwarded.empty()) << "no F line told the BBS";
  // The damage happens once, so 501 now comes as it should. Nothing was marked, so the BBS offers
  // all three again, and one the station already holds is refused but still counts in stored.
  const Connection next = connect(true, book, {}, mem, faults);
  EXPECT_EQ(next.step, kvt::ForwardSession::Step::kDone);
  EXPECT_EQ(book.stored.size(), 3u);
  EXPECT_EQ(book.stored["501_IW2BBS"], bbsItems()[1].text);
}

}  // namespace
}  // namespace tncsim
