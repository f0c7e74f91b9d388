// The forwarding step of a call: with FORWARD= on the BBS's profile and a
// BBS whose SID offers FBB's protocol ("F"), the call goes on after the
// files with the station's SID and an FBB forwarding session (fbb/) in
// place of the list and the reads. The session's bytes bypass the line
// reader (its frames are binary); the station's side of what it asks is
// the StationBook below:
//   - the queued messages (MF) are offered with their BIDs (a serial that
//     never repeats and MYCALL, store/own_bids.h: the same message always
//     with the same BID), each leaving MF once the BBS took it (or held it
//     already) and answered the block after it;
//   - a BBS's proposal whose BID is in KVT.BID is refused, one partly
//     received in an earlier call (the FW file) is resumed from its offset;
//   - each message received is stored as a read message is, with its BID,
//     before the session writes the next F line.
// Compressed (B1) only over an 8-bit clean link: KISS, AGW, or a command-mode
// TNC made transparent (KVT.CNF's TRANS, tnc/transparent_mode.h); another
// command-mode TNC forwards plain.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/journal.h"
#include "fbb/forward_session.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "store/bid_record.h"
#include "store/message_base.h"
#include "store/pending_list_state.h"

namespace kvt {

class StationBook final : public ForwardBook {
 public:
  struct Parts {
    Files& files;
    Journal& journal;
    MessageBase& base;
    const Clock& clock;
    const Schedule& schedule;
    PendingList& pending;
  };
  // slots: the queue table's slot of each message offered, in order.
  StationBook(const Parts& p, std::string bbsCall, std::vector<int> slots);

  Decision decide(const Proposal& p) override;
  bool store(const Proposal& p, const std::string& title, const std::string& text) override;
  void keepPartial(const Proposal& p, const std::string& stream) override;
  void delivered(size_t index, Answer how) override;

  int received() const { return received_; }
  // The TNC's own report ended what was received (a link lost in
  // transparent mode): a part kept for the resume leaves it out.
  void reportAtEnd() { reportAtEnd_ = true; }
  int sent() const { return sent_; }

 private:
  Parts p_;
  std::string bbsCall_;
  std::vector<int> slots_;
  BidRecord bids_;
  int received_ = 0;
  int sent_ = 0;
  bool reportAtEnd_ = false;
};

// What the call keeps of its forwarding session.
struct ForwardingRun {
  std::unique_ptr<StationBook> book;
  std::unique_ptr<ForwardSession> session;
  bool compressed = false;
  // The SID went and the session runs (a TNC made transparent with TRANS
  // is given its settling time first).
  bool started = false;
  // The last bytes received while the TNC is transparent: whether its
  // "*** DISCONNECTED" CR ended them.
  std::string tail;
};

// The TNC's report of a lost link, as a command-mode TNC writes it.
inline constexpr std::string_view kTncDisconnectReport = "*** DISCONNECTED\r";

}  // namespace kvt
