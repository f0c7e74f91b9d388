// KVT.SER: the serial of the BIDs the station gives its own messages. It
// never restarts, so a BID is never formed twice: message numbers are
// reused (a pack renumbers the base), serials are not.
//
// File format. One text line ended CR LF:
//
//   <next> <check>
//
//   next   the serial the next BID takes, decimal, 1 to 9 digits
//   check  8 hex digits (upper case), FNV-1a 32 of the digits of next
//
// Anything else (a torn write, an edit by hand) is a damaged counter. The
// file is written whole through a synced temporary file, renamed over it,
// before any BID it covers is offered.
//
// The serial keeps pace with the clock: a BID takes at least the minutes
// since 1 January 2024 (clockSerial). So a counter lost or damaged restarts
// from the clock (and past every serial OWNBID still names) and repeats
// none handed out before, unless more BIDs were made in the last minutes
// than minutes went by, and their messages are gone from OWNBID too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"

namespace kvt {

inline constexpr const char* kBidSerialName = "KVT.SER";
// Five base-36 digits ("ZZZZZ"), so that "<serial>_<CALL>" fits a BID's 12
// characters with a six-character call: the clock's minutes reach it in
// the year 2139.
inline constexpr int64_t kMaxBidSerial = 60466175;

// The counter's value from the file's whole text; nothing when damaged.
std::optional<int64_t> parseBidSerial(std::string_view text);
// The file's text for next (with its line end).
std::string formatBidSerial(int64_t next);

// The minutes of the wall clock since 1 January 2024 00:00 (0 before it).
int64_t clockSerial(const WallTime& now);

struct SerialRead {
  enum class State { kRead, kMissing, kDamaged };
  State state = State::kMissing;
  int64_t next = 0;  // kRead: the counter's value
};
// Reads KVT.SER. 0, or the error number of a file there that cannot be read.
int readBidSerial(Files& files, SerialRead& out);
// Writes next, synced, through a temporary file renamed over KVT.SER.
int writeBidSerial(Files& files, int64_t next);

}  // namespace kvt
