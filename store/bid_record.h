// KVT.BID: the bulletin IDs (BIDs) of the messages the station holds, so
// that a message offered again (by the same BBS, by another, or read as a
// user and then offered in a forwarding session) is refused before one byte
// of it moves.
//
// File format. Text lines ended CR LF, one a BID, oldest first:
//
//   <BID> <day>
//
//   BID   1 to 12 characters, no blank or control character, in upper case
//         (BIDs compare without regard to case)
//   day   the day it was recorded, days since 1 January 1970
//
// A line that does not parse (damaged by a crash, edited by hand) is skipped
// and dropped at the next rewrite; it is never fatal. A new BID is appended
// and synced before the message that carries it counts as received. The
// record is bounded: past kMaxBids the oldest go at the next append, and
// the daily expiry drops the BIDs older than KEEP days (KEEP 0 keeps them,
// up to the bound). Rewrites go through a synced temporary file.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/files.h"

namespace kvt {

inline constexpr const char* kBidRecordName = "KVT.BID";
inline constexpr size_t kMaxBids = 20000;

class BidRecord {
 public:
  // Reads the file (missing: empty). Returns 0 or an error number; the
  // lines that do not parse are counted in skipped().
  int load(Files& files);
  bool holds(std::string_view bid) const;
  // Appends bid (a BID already held is not written again), synced. Over
  // the bound, the file is rewritten without the oldest first.
  int add(Files& files, std::string_view bid, int day);
  // Drops the BIDs recorded more than keepDays days before today (keepDays
  // 0: none) and rewrites the file when any went. Returns 0 or an error.
  int expire(Files& files, int today, int keepDays);

  size_t size() const { return entries_.size(); }
  // Appends one line without loading the record (a BID already there is
  // written again; loading keeps one, the next rewrite drops the other).
  static int append(Files& files, std::string_view bid, int day);
  size_t skipped() const { return skipped_; }

 private:
  struct Entry {
    std::string bid;
    int day = 0;
  };
  int rewrite(Files& files);

  std::deque<Entry> entries_;
  std::unordered_set<std::string> held_;
  size_t skipped_ = 0;
};

// The BID a BBS's read header shows on this line ("" when it shows none):
// fbb's "BID (MID)   : 101_IW2BBS", or "BID: 101_IW2BBS".
std::string bidOfReadHeader(std::string_view line);

// A BID as the record keeps it: upper case; empty when it is not one
// (empty, over 12 characters, a blank or control character in it).
std::string normalBid(std::string_view bid);

}  // namespace kvt
