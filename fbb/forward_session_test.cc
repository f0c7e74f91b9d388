/*
 * Drives a ForwardSession as a scripted BBS would: each test feeds bytes to receive(), takes what
 * the session wrote with takeOutput(), and checks the text, the step and what reached a FakeBook.
 * The book stands for the station's storage and outlives a session, so handing the same one to a
 * second session plays the next call. Captured BBS turns and hand-written lines cover plain and B1
 * transfers, resumes, block limits and protocol errors. Because takeOutput() hands over what has
 * gathered since the last take, the point at which a test calls it decides which lines an
 * expectation sees.
 */
#include "fbb/forward_session.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fbb/compressed_stream.h"
#include "fbb/test_captures.h"

namespace kvt {
namespace {

// The station's side as the session sees it.
struct FakeBook : ForwardBook {
  std::set<std::string> held;
  std::map<std::string, std::string> partial;
  struct Stored {
    std::string bid, title, text;
  };
  std::vector<Stored> stored;
  std::vector<std::pair<size_t, Answer>> done;
  bool refuseStore = false;

  Decision decide(const Proposal& p) override {
    // Held comes before partial: a BID that was stored is refused even if a piece of it is still
    // kept, so it cannot be resumed and stored twice.
    if (held.count(p.bid) != 0) return {Answer::kHave, {}};
    const auto it = partial.find(p.bid);
    if (it != partial.end()) return {Answer::kResume, it->second};
    return {};
  }
  bool store(const Proposal& p, const std::string& title, const std::string& text) override {
    // Refuses before anything is recorded, so a failed store leaves neither a stored message nor a
    // held BID behind.
    if (refuseStore) return false;
    stored.push_back({p.bid, title, text});
    held.insert(p.bid);
    return true;
  }
  void keepPartial(const Proposal& p, const std::string& stream) override {
    // An empty stream means drop the entry. Storing it as an empty string instead would make
    // decide() answer with a resume from offset 0.
    if (stream.empty()) {
      partial.erase(p.bid);
    } else {
      partial[p.bid] = stream;
    }
  }
  void delivered(size_t i, Answer a) override { done.emplace_back(i, a); }
};

OutgoingMessage own(int n) {
  OutgoingMessage m;
  m.proposal.type = 'P';
  m.proposal.from = "IW2PMS";
  m.proposal.route = "IW2BBS";
  m.proposal.to = "IW2XYZ";
  // The BID follows n, so messages with different n never share one: own(1) gives 1001_IW2PMS.
  m.proposal.bid = std::to_string(1000 + n) + "_IW2PMS";
  m.title = "Hello " + std::to_string(n);
  m.text = "Ciao Luigi, this is the PMS.\r\n73 de IW2PMS\r\n";
  return m;
}

// From the first proposal line of a capture up to (not including) `end`.
std::string fbbTurn(const std::string& capture, const std::string& first, const std::string& end) {
  const size_t from = capture.find(first);
  const size_t to = end.empty() ? capture.size() : capture.find(end, from);
  return capture.substr(from, to - from);
}

TEST(ForwardSession, PlainSessionAsInTheLab) {
  FakeBook book;
  ForwardSession s(book, {own(1)}, -1);
  s.start();
  // The 44 counts the text with its CR LF ends: 28 + 2 for the first line, 12 + 2 for the second.
  // The title is not counted, nor does the size shrink because the plain transfer sends CR alone.
  const std::string line = "FB P IW2PMS IW2BBS IW2XYZ 1001_IW2PMS 44";
  EXPECT_EQ(s.takeOutput(), line + "\r" + formatChecksumLine(proposalChecksum({line})) + "\r");
  s.receive("FS +\r\n");
  EXPECT_EQ(s.takeOutput(), "Hello 1\rCiao Luigi, this is the PMS.\r73 de IW2PMS\r\x1a\r");
  EXPECT_TRUE(book.done.empty()) << "not before the BBS's next F line";
  // fbb's own turn from the lab (telnet: CR LF), 4 proposals and 3 messages.
  const std::string fbb = fbbTurn(test::capture("plain-session.fbb.bin"), "FB P IW2XYZ", "FS +\r\n");
  s.receive(fbb);
  // The first F line of the BBS's turn confirms our message, before any of its own messages has
  // been received.
  ASSERT_EQ(book.done.size(), 1u);
  EXPECT_EQ(book.done[0].first, 0u);
  EXPECT_EQ(s.takeOutput(), "FS ++++\rFF\r");
  ASSERT_EQ(book.stored.size(), 4u);
  EXPECT_EQ(book.stored[0].bid, "101_IW2BBS");
  EXPECT_EQ(book.stored[0].title, "Test message 1");
  EXPECT_EQ(book.stored[0].text.substr(0, 3), "R:2");
  EXPECT_NE(book.stored[0].text.find("\r\nCiao Mario, this is message 1.\r\n73 de Luigi\r\n"), std::string::npos);
  EXPECT_EQ(book.stored[3].bid, "104_IW2BBS");
  EXPECT_EQ(book.stored[3].title, "Bulletin for Italy");
  // Our FF answers a turn in which the BBS did offer something, so the session stays open and
  // waits for the BBS to speak; here it closes with FQ.
  EXPECT_EQ(s.step(), ForwardSession::Step::kTheirTurn);
  s.receive("FQ\r\n");
  EXPECT_EQ(s.step(), ForwardSession::Step::kDone);
}

TEST(ForwardSession, CompressedSessionStoresFbbsDecodedTexts) {
  FakeBook book;
  ForwardSession s(book, {}, 1);
  s.start();
  EXPECT_EQ(s.takeOutput(), "FF\r");
  const std::string cap = test::capture("compressed-session.fbb.bin");
  const std::string fbb = fbbTurn(cap, "FA P IW2XYZ", "FS Y\r");
  // The first 0x01 byte opens the first message's frames, so cutting there lets the FS answer be
  // checked before any frame has been fed.
  const size_t frames = fbb.find('\x01');
  s.receive(fbb.substr(0, frames));
  EXPECT_EQ(s.takeOutput(), "FS YY\r");
  // Byte by byte: the frames may come in any cuts.
  for (const char c : fbb.substr(frames)) s.receive(std::string_view(&c, 1));
  ASSERT_EQ(book.stored.size(), 2u);
  EXPECT_EQ(book.stored[0].title, "Short compressed");
  EXPECT_EQ(book.stored[0].text, test::capture("msg-short.decoded"));
  EXPECT_EQ(book.stored[1].text, test::capture("msg-5k.decoded"));
  EXPECT_EQ(s.takeOutput(), "FF\r");
  s.receive("FQ\r");
  EXPECT_EQ(s.step(), ForwardSession::Step::kDone);
}

// A whole block of one proposal: the FA line and the checksum line over it, each ended by CR, so
// the session answers as soon as it is fed.
std::string compressedOffer(const std::string& bid, uint32_t size) {
  const std::string l = "FA P IW2XYZ IW2PMS IW2ABC " + bid + " " + std::to_string(size);
  return l + "\r" + formatChecksumLine(proposalChecksum({l})) + "\r";
}

TEST(ForwardSession, CutMidMessageIsResumedNextCall) {
  const std::string stream = test::capture("msg-5k.b1");
  const std::string frames = frameMessage("Long for resume", stream);
  FakeBook book;
  {
    ForwardSession s(book, {}, 1);
    s.start();
    s.receive(compressedOffer("113_IW2BBS", 5044));
    EXPECT_EQ(s.takeOutput(), "FF\rFS Y\r");
    // The cut falls inside the frames. Title and frame bytes are part of the 800, so fewer stream
    // bytes than that can be kept.
    s.receive(frames.substr(0, 800));
    s.disconnected();
    EXPECT_EQ(s.step(), ForwardSession::Step::kFailed);
  }
  EXPECT_TRUE(book.stored.empty());
  ASSERT_EQ(book.partial.count("113_IW2BBS"), 1u);
  const size_t kept = book.partial["113_IW2BBS"].size();
  EXPECT_GT(kept, 600u);
  // What is kept must be an exact prefix of the stream without any framing, since its length is
  // the offset asked for in the next call.
  EXPECT_EQ(book.partial["113_IW2BBS"], stream.substr(0, kept));
  ForwardSession s(book, {}, 1);
  s.start();
  s.receive(compressedOffer("113_IW2BBS", 5044));
  EXPECT_EQ(s.takeOutput(), "FF\rFS A" + std::to_string(kept) + "\r");
  s.receive(frameMessage("Long for resume", stream, static_cast<uint32_t>(kept)));
  ASSERT_EQ(book.stored.size(), 1u);
  EXPECT_EQ(book.stored[0].text, test::capture("msg-5k.decoded"));
  // FakeBook::store leaves `partial` alone, so the entry can only have gone through a keepPartial
  // call with an empty stream once the message was whole.
  EXPECT_EQ(book.partial.count("113_IW2BBS"), 0u);
}

TEST(ForwardSession, DamagedMessagesAreNotStoredAndEndTheSession) {
  const std::string stream = test::capture("msg-5k.b1");
  std::string badCrc = stream;
  // Flipped before framing, so the frames' checksum is computed over the damaged byte and agrees
  // with it; only the check inside the stream can notice. badSum is the reverse: an intact stream
  // whose last framed byte is changed.
  badCrc[500] = static_cast<char>(badCrc[500] ^ 1);
  std::string badSum = frameMessage("T", stream);
  badSum.back() = static_cast<char>(badSum.back() ^ 1);
  for (const std::string& bytes : {frameMessage("T", badCrc), badSum}) {
    FakeBook book;
    ForwardSession s(book, {}, 1);
    s.start();
    s.receive(compressedOffer("200_IW2BBS", 5044) + bytes);
    EXPECT_EQ(s.step(), ForwardSession::Step::kFailed);
    EXPECT_TRUE(book.stored.empty());
    // Damaged bytes must not be kept either, or the next call would resume on top of them.
    EXPECT_TRUE(book.partial.empty());
    EXPECT_EQ(s.takeOutput(), "FF\rFS Y\r") << "no F line tells the BBS it arrived";
  }
  // A store that fails: the BBS is not told either.
  FakeBook book;
  book.refuseStore = true;
  ForwardSession s(book, {}, 1);
  s.start();
  // The trailing FF would normally draw an answer; after the failed store it must draw none.
  s.receive(compressedOffer("201_IW2BBS", 5044) + frameMessage("T", stream) + "FF\r");
  EXPECT_EQ(s.step(), ForwardSession::Step::kFailed);
  EXPECT_EQ(s.takeOutput(), "FF\rFS Y\r");
}

// fbb (Debian amd64) answers a resume of our message with A<n>, then
// refuses the resumed data ("Binary file has been changed.") and drops its
// part: the message is not delivered, and the next session sends it whole.
TEST(ForwardSession, AResumeTheBbsRefusesLeavesTheMessageQueuedForAWholeOne) {
  FakeBook book;
  ForwardSession s(book, {own(1)}, 1);
  s.start();
  s.takeOutput();
  s.receive("FS A20\r");
  // The offset travels as six characters, right-aligned, between two NULs. The explicit length 8
  // is essential: without it the string would end at its leading NUL, and searching for an empty
  // string succeeds in any output.
  EXPECT_NE(s.takeOutput().find(std::string("\0    20\0", 8)), std::string::npos);
  s.receive("*** Checksum error (Binary file has been changed.)\r");
  EXPECT_EQ(s.step(), ForwardSession::Step::kFailed);
  EXPECT_TRUE(book.done.empty()) << "not delivered";

  ForwardSession next(book, {own(1)}, 1);
  next.start();
  next.takeOutput();
  next.receive("FS Y\r");
  EXPECT_NE(next.takeOutput().find(std::string("\0     0\0", 8)), std::string::npos) << "from its start";
  next.receive("FF\r");
  EXPECT_EQ(book.done, (std::vector<std::pair<size_t, Answer>>{{0, Answer::kAccept}}));
}

TEST(ForwardSession, OwnQueueInBlocksOfFiveDeliveredWhenAnswered) {
  FakeBook book;
  std::vector<OutgoingMessage> q;
  for (int i = 1; i <= 7; ++i) q.push_back(own(i));
  ForwardSession s(book, q, 1);
  s.start();
  std::string out = s.takeOutput();
  // Five proposal lines and the checksum line make six CRs; the other two messages wait for a
  // later turn.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\r'), 6) << out;
  EXPECT_EQ(out.substr(0, 3), "FA ");
  // One answer per proposal in order, with the digits belonging to the A: Y to the first, N to the
  // second, L to the third, R to the fourth, A20 to the fifth.
  s.receive("FS YNLRA20\r");
  out = s.takeOutput();
  EXPECT_NE(out.find("Hello 1"), std::string::npos);
  EXPECT_NE(out.find("Hello 5"), std::string::npos);
  for (const char* not_sent : {"Hello 2", "Hello 3", "Hello 4"}) EXPECT_EQ(out.find(not_sent), std::string::npos);
  EXPECT_NE(out.find(std::string("\0    20\0", 8)), std::string::npos);
  s.receive("FF\r");
  // Y, N and the resumed one are done with; L and R stay queued.
  EXPECT_EQ(book.done, (std::vector<std::pair<size_t, Answer>>{{0, Answer::kAccept}, {1, Answer::kHave}, {4, Answer::kResume}}));
  out = s.takeOutput();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\r'), 3) << "the last two: " << out;
  s.receive("FS YY\r");
  s.takeOutput();
  s.receive("FF\r");
  // Three from the first block and two from the second. The L and R messages are not offered again
  // in this session, so FQ follows although they remain undelivered.
  EXPECT_EQ(book.done.size(), 5u);
  EXPECT_EQ(s.takeOutput(), "FQ\r");
  EXPECT_EQ(s.step(), ForwardSession::Step::kDone);
}

// fbb's blocks hold at most five proposals and 10 KB of their sizes; a
// message bigger than that goes in a block of its own.
TEST(ForwardSession, OwnBlocksBoundedByTheirSizesToo) {
  struct Case {
    std::vector<size_t> sizes;
    std::vector<size_t> blocks;  // proposals in each block, in order
  };
  // Blocks fill in queue order and no later message is moved forward to fill a gap: with 10,
  // 20000, 10 the big one cannot join the first, nor the last join the big one, which gives three
  // blocks.
  const Case cases[] = {
      {{4000, 4000, 2000, 300}, {3, 1}},        // 10,000 fit; the fourth would pass 10,240
      {{4000, 4000, 2240, 1}, {3, 1}},          // exactly 10,240 is still one block
      {{4000, 4000, 2241}, {2, 1}},
      {{20000, 10, 10}, {1, 2}},                // larger than a block: alone
      {{10, 20000, 10}, {1, 1, 1}},
      {{1, 1, 1, 1, 1, 1, 1}, {5, 2}},          // the count bounds it first
      {{10240}, {1}},
  };
  for (const Case& c : cases) {
    FakeBook book;
    std::vector<OutgoingMessage> q;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      OutgoingMessage m = own(static_cast<int>(i));
      // Without line ends in the text, its proposed size is exactly the case's number.
      m.text = std::string(c.sizes[i], 'x');
      q.push_back(std::move(m));
    }
    ForwardSession s(book, q, -1);
    s.start();
    std::vector<size_t> blocks;
    // The turn limit keeps a session that never leaves kOurProposals from hanging the test.
    for (int turn = 0; turn < 10 && s.step() == ForwardSession::Step::kOurProposals; ++turn) {
      const std::string out = s.takeOutput();
      // One CR belongs to the checksum line, the rest are proposals. No message text mixes in,
      // because each proposal is answered with '-'.
      const size_t lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\r')) - 1;
      blocks.push_back(lines);
      // The FF confirms the block just answered and hands the turn back, so the next block, or FQ,
      // is already written when the loop comes round.
      s.receive("FS " + std::string(lines, '-') + "\rFF\r");
    }
    EXPECT_EQ(blocks, c.blocks) << "first size " << c.sizes[0];
    EXPECT_EQ(book.done.size(), c.sizes.size());
  }
}

TEST(ForwardSession, NothingDeliveredWhenTheCallEndsAfterTheMessages) {
  FakeBook book;
  ForwardSession s(book, {own(1)}, -1);
  s.start();
  s.receive("FS +\r");
  // The message went out, but no F line came back, so the station cannot know that it arrived and
  // must keep it queued.
  s.disconnected();
  EXPECT_TRUE(book.done.empty());
}

TEST(ForwardSession, ProtocolErrorsAsFbbsAnswers) {
  struct Case {
    const char* what;
    std::string bytes;
    int compression;
    ForwardSession::Step step;
    std::string out;
  };
  const std::string one = "FB P IW2XYZ IW2PMS IW2ABC 101_IW2BBS 43";
  std::string six;
  for (int i = 0; i < 6; ++i) six += one + "\r";
  // With an empty queue each expected output begins with our own FF. A malformed proposal is
  // answered in the FS line, E under B1 and = in plain, and the session goes on; a bad block or a
  // line that is no F line ends it without a reply.
  const Case cases[] = {
      {"wrong F>", one + "\rF> 00\r", -1, ForwardSession::Step::kFailed, "FF\r"},
      {"six proposals", six + "F> 00\r", -1, ForwardSession::Step::kFailed, "FF\r"},
      {"BBS error", "*** Protocol error\r", -1, ForwardSession::Step::kFailed, "FF\r"},
      {"not an F line", "HELLO\r", -1, ForwardSession::Step::kFailed, "FF\r"},
      {"F> without a sum", one + "\rF>\r", -1, ForwardSession::Step::kReceiving, "FF\rFS +\r"},
      {"malformed, B1", "FA P A B C 1234567890123 5\rF>\r", 1, ForwardSession::Step::kTheirTurn, "FF\rFS E\rFF\r"},
      {"malformed, plain", "FB P A B C D 5 6\rF>\r", -1, ForwardSession::Step::kTheirTurn, "FF\rFS =\rFF\r"},
      {"FA when plain", "FA P A B C D 5\rF>\r", -1, ForwardSession::Step::kTheirTurn, "FF\rFS =\rFF\r"},
      {"FF after our FF", "FF\r", -1, ForwardSession::Step::kDone, "FF\rFQ\r"},
      {"held BID", "FB P IW2XYZ IW2PMS IW2ABC 555_IW2BBS 43\rF>\r", -1, ForwardSession::Step::kTheirTurn, "FF\rFS -\rFF\r"},
      {"held BID, B1", "FA P IW2XYZ IW2PMS IW2ABC 555_IW2BBS 43\rF>\r", 1, ForwardSession::Step::kTheirTurn, "FF\rFS N\rFF\r"},
      {"endless line", std::string(2000, 'F'), -1, ForwardSession::Step::kFailed, "FF\r"},
  };
  for (const Case& c : cases) {
    FakeBook book;
    // Held in every case, but only the two cases that offer this BID are affected.
    book.held.insert("555_IW2BBS");
    ForwardSession s(book, {}, c.compression);
    s.start();
    s.receive(c.bytes);
    EXPECT_EQ(s.step(), c.step) << c.what;
    EXPECT_EQ(s.takeOutput(), c.out) << c.what;
  }
}

}  // namespace
}  // namespace kvt
