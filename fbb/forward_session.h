// One forwarding session of FBB's protocol, from the SID exchange on, on the
// side of the partner that called (it proposes first). Pure state: bytes
// from the BBS in, bytes for it out, and what the station must know or do
// asked of its ForwardBook.
//
// Turns: the caller offers a block of at most five proposals (or FF), the
// BBS answers FS, the accepted messages follow; then the BBS offers its
// own (or FF) and the caller answers and receives them. The turns go on
// until one side has nothing after the other said FF: FQ. A message the
// BBS sent counts as arrived at the BBS once the caller's next F line goes
// out, so each is stored before that line is written; the caller's own
// messages count as delivered once the BBS's next F line comes.
//
// Line ends: CR ends a line; an LF right after a CR is dropped (a telnet
// hop), an LF alone is part of the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "fbb/block_frame.h"
#include "fbb/proposal.h"

namespace kvt {

// A message of the station's queue. `text` has CR LF line ends.
struct OutgoingMessage {
  Proposal proposal;  // type, from, route, to, bid (size and FA/FB are the session's)
  std::string title;
  std::string text;
};

// How to answer one of the BBS's proposals: kAccept, kHave (its BID is
// held), or kResume with `partial` the stream bytes kept from an earlier
// call (the offset is their count).
struct Decision {
  Answer answer = Answer::kAccept;
  std::string partial;
};

// What the session asks of the station.
class ForwardBook {
 public:
  virtual ~ForwardBook() = default;
  virtual Decision decide(const Proposal& p) = 0;
  // Stores a message received whole (`text` with CR LF line ends), durably
  // before it returns true; false ends the session without telling the
  // BBS it arrived.
  virtual bool store(const Proposal& p, const std::string& title, const std::string& text) = 0;
  // The part of a compressed message that came before the session broke
  // off (empty: nothing worth keeping; drop what was kept).
  virtual void keepPartial(const Proposal& p, const std::string& stream) = 0;
  // The station's queued message `index` is done with: the BBS took it or
  // held it already, and answered the block after it.
  virtual void delivered(size_t index, Answer how) = 0;
};

class ForwardSession {
 public:
  enum class Step : uint8_t { kIdle, kOurProposals, kTheirTurn, kReceiving, kDone, kFailed };

  // `compression`: 1 for B1 (both SIDs offer it), -1 for plain.
  ForwardSession(ForwardBook& book, std::vector<OutgoingMessage> queue, int compression);

  // The first turn, right after the station's SID.
  void start();
  // Returns how many bytes it took: it stops at the end of the session
  // (what follows is the link's, e.g. the TNC's disconnect notice).
  size_t receive(std::string_view bytes);
  // The link is gone: a message in the middle of its frames is kept for a
  // resume, the session fails.
  void disconnected();

  std::string takeOutput();
  Step step() const { return step_; }
  bool over() const { return step_ == Step::kDone || step_ == Step::kFailed; }
  const std::string& failure() const { return failure_; }

 private:
  struct Incoming {
    Proposal proposal;
    Decision decision;
  };

  void enter(Step s);
  void line(std::string_view l);
  void fail(std::string why);
  void sendLine(std::string_view l);
  void ourTurn(bool theySaidFF);
  void proposeBlock();
  void takeAnswers(std::string_view l);
  void sendMessage(const OutgoingMessage& m, uint32_t offset);
  void deliverPending();
  void theirLine(std::string_view l);
  void answerBlock();
  void nextIncoming();
  void plainLine(std::string_view l);
  void compressedDone();
  size_t feedBlock(std::string_view bytes);

  ForwardBook& book_;
  std::vector<OutgoingMessage> queue_;
  int compression_;
  Step step_ = Step::kIdle;
  std::string out_;
  std::string failure_;

  std::string line_;
  bool lastCr_ = false;

  size_t nextOut_ = 0;                 // first queued message not yet offered
  std::vector<size_t> block_;          // the indexes of our open block
  std::vector<std::pair<size_t, Answer>> pending_;  // sent, awaiting their next F line

  std::vector<std::string> theirLines_;  // their block's raw lines
  std::vector<std::optional<Proposal>> theirs_;
  std::vector<Incoming> incoming_;     // accepted, in order
  size_t current_ = 0;                 // incoming_ being received
  bool titleSeen_ = false;
  std::string title_;
  std::string text_;
  BlockReader reader_{0};
};

}  // namespace kvt
