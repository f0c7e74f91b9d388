// Storing a message received in a forwarding session as a read message is
// stored: a header in KVT.MES (written marked deleted, live only once the
// text is on the disk whole) and the text in MSGn.DAT, synced, then its BID
// in KVT.BID. And the part of a compressed message kept for a resume.
//
// Partial file "FW" + the BBS's call (first six characters), one a BBS:
//
//   <BID> CR LF
//   <the stream bytes received, as they came>
//
// written whole through a synced temporary file; a file whose first line
// is no BID is ignored (and replaced by the next part kept).
#pragma once

#include <string>
#include <string_view>

#include "core/journal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "store/bid_record.h"
#include "store/message_base.h"

namespace kvt {

struct ForwardedHeader {
  char type = 'P';
  std::string from;
  std::string to;
  std::string route;  // the "@" BBS (hierarchical parts after the first dropped)
  std::string title;
  std::string bid;
};

// Stores text (CR LF line ends) under a new number; 0 and that number in
// `number`, or an error number (logged at its place with `line`), after
// which nothing of it is live.
int storeForwardedMessage(MessageBase& base, Files& files, Journal& journal, BidRecord& bids, const WallTime& now,
                          const ForwardedHeader& h, std::string_view text, int& number);

std::string partialFileName(std::string_view bbsCall);
// The part kept for this BID ("" when none).
std::string loadPartial(Files& files, std::string_view bbsCall, std::string_view bid);
// Keeps stream for bid, or (empty stream) drops what was kept. 0 or an error.
int savePartial(Files& files, std::string_view bbsCall, std::string_view bid, std::string_view stream);

}  // namespace kvt
