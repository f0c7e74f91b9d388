// OWNBID: the BID each message the station originates was given, so the
// same message always goes with the same BID (a proposal sent again, a
// resume, another call, a restart), and a new message never takes an old
// one's (the serial of KVT.SER, bid_serial.h, never restarts).
//
// File format. Text lines ended CR LF, in the order written:
//
//   <number> <BID> <mark>
//
//   number  the message's local number (2 to kMaxMessageNumber); the pack
//           renumbers it with the base (and drops it with its message)
//   BID     the BID it was given: 1 to 12 characters, no blank
//   mark    8 hex digits (upper case): FNV-1a 32 of the header's to,
//           date, time and title as written in KVT.MES, so a number that
//           came to another message is not taken for it
//
// A line that does not parse is skipped; for a number the last line
// counts; a torn last line is not read, and the next append starts on a
// line of its own (a file that a Ctrl-Z cuts short is written again). A new line is appended and synced before its BID is offered,
// after the serial it takes was synced in KVT.SER. Bounded: past
// kMaxOwnBids lines the file is rewritten (synced temporary file, renamed)
// with the newest kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/journal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "store/message_index.h"
#include "store/numbered_files.h"

namespace kvt {

inline constexpr const char* kOwnBidsName = "OWNBID";
inline constexpr size_t kMaxOwnBids = 5000;

// A message the station offers, by number and header.
struct OwnMessage {
  int number = 0;
  MessageHeader header;
};

class OwnBids {
 public:
  // Reads OWNBID (missing: empty). 0 or an error number.
  int load(Files& files);
  // The BID message n was given ("" when none, or when the number now
  // holds another message).
  std::string bidOf(int number, const MessageHeader& h) const;
  // The highest serial a recorded BID of this form carries (-1: none).
  int64_t highestSerial() const;
  // A BID for each of messages (in bids, in order): the one it was given,
  // or a new one ("<serial>_<call>", the call without its SSID) with a
  // serial reserved in KVT.SER first. A counter missing or damaged is
  // logged and restarts past the clock's serial and every one recorded;
  // a failure to write, or serials run out (kMaxBidSerial), goes to the
  // error handler at place and leaves "" for the messages still without a
  // BID. Returns 0 or the failure.
  int assign(Files& files, Journal& journal, int place, const WallTime& now, std::string_view call,
             const std::vector<OwnMessage>& messages, std::vector<std::string>& bids);

  size_t size() const { return lines_; }

 private:
  struct Given {
    std::string bid;
    std::string mark;
  };
  int append(Files& files, const std::vector<std::pair<int, Given>>& added);
  int rewrite(Files& files);

  std::map<int, Given> byNumber_;
  size_t lines_ = 0;  // lines read or written, kept or not
  bool tornTail_ = false;  // the file ends in the middle of a line
  bool cutShort_ = false;  // a Ctrl-Z ends the text before the file ends
};

// The mark of a header (8 hex digits).
std::string ownBidMark(const MessageHeader& h);
// The serial of a BID formed by the station ("4CX2Q_IW2PMS" -> its base-36
// number), -1 when it is not one.
int64_t serialOfBid(std::string_view bid);

// For the pack (numbered_files.h): the file's name, the numbers it names,
// and its text renumbered (lines of messages gone dropped).
std::vector<std::string> ownBidFileNames(Files& files, const Schedule& schedule);
std::vector<int> ownBidNumbers(const std::string& text);
std::string renumberOwnBids(const std::string& text, const Renumbering& map);

}  // namespace kvt
