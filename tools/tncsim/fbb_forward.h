// The simulated BBS's side of FBB's forwarding protocol, for a partner that
// called in and sent its SID at a prompt. Written from the protocol's
// description (the lab's notes on fbb), not from the station's code: the
// two are checked against each other, so they must not share a mistake.
// Only the LZHUF codec is shared; fbb's own streams check it.
//
// As fbb does: the caller proposes first; this side answers "FS" (letters
// Y N L A to a partner with B1, signs + - = ! otherwise), takes the
// messages, then proposes its own (at most five a block, "F>" with the
// checksum) or says FF; FQ when both have nothing. Its messages count as
// forwarded only at the partner's next F line. A held BID is refused; a
// message cut in the middle is kept and resumed from its offset the next
// time (B1). Faults for the tests: a damaged stream, a hang-up after some
// bytes of a message.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tncsim {

struct FwdItem {
  std::string bid;
  char type = 'P';
  std::string from, at, to;
  std::string title;
  std::string text;  // CR LF line ends
};

// What the BBS remembers across connections.
struct FwdMemory {
  std::set<std::string> heldBids;           // received whole
  std::map<std::string, std::string> part;  // bid -> stream bytes kept
  std::set<std::string> forwarded;          // own items the partner took
  std::vector<FwdItem> received;
};

struct FwdFaults {
  int damageItem = -1;     // index of own item whose stream gets one byte flipped (once)
  long cutAfterBytes = -1; // hang up after this many bytes of the first compressed item sent (once)
};

class FbbForward {
 public:
  struct Out {
    std::function<void(std::string_view)> bytes;  // raw, nothing added
    std::function<void(std::string_view)> event;
    std::function<void()> hangUp;
  };

  FbbForward(bool b1, std::vector<FwdItem> own, FwdMemory& memory, FwdFaults& faults, Out out);

  void input(std::string_view bytes);
  // The link went down: a compressed message in the middle is kept.
  void linkLost();
  bool over() const { return state_ == State::Over; }

 private:
  enum class State { Callers, Taking, Answers, Over };
  void lineIn(const std::string& l);
  void callersLine(const std::string& l);
  void answersLine(const std::string& l);
  void ourBlock(bool afterTheirFF);
  void sendItem(const FwdItem& it, long from);
  void nextTaking();
  void takenPlain(const std::string& l);
  void takeByte(uint8_t b);
  void takenCompressed();
  void protocolError(const std::string& what);
  void say(const std::string& l) { out_.bytes(l + "\r"); }
  void markForwarded();

  bool b1_;
  std::vector<FwdItem> own_;
  FwdMemory& mem_;
  FwdFaults& faults_;
  Out out_;
  State state_ = State::Callers;
  std::string line_;

  // The caller's block.
  std::vector<std::string> raw_;
  struct Offer {
    FwdItem item;
    bool resume = false;
    std::string kept;
  };
  std::vector<Offer> taking_;
  size_t takeIndex_ = 0;
  bool haveTitle_ = false;
  std::string body_;
  // Frame being read.
  int fstep_ = 0;
  size_t fneed_ = 0;
  std::string fhead_;
  std::string fdata_;
  unsigned fsum_ = 0;

  // Our block.
  size_t nextOwn_ = 0;
  std::vector<size_t> proposed_;
  std::vector<size_t> toMark_;
};

}  // namespace tncsim
