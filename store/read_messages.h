// The messages read whole from a BBS, remembered by their BBS number so that
// a BBS that lists one again (its session still the one of a call that
// broke after the read) does not have it stored twice. One file per BBS,
// "AF" + the first six characters of its call, one line per message:
//
//   DD/MM/YY:number:bid CR LF        05/03/26:12345:
//
// the day it was stored; its BBS number as the read command carried it (a
// ":" written %3A, a "%" %25, as in the "RF" file); its BID, empty until it
// is known. A line that does not read so is skipped, never fatal; a last
// line with no line end is an append cut short and is not read. A message
// is remembered kReadRememberDays days, and at most the kReadRememberMax
// read last: long after the BBS has moved past it in its lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kvt {

inline constexpr int kReadRememberDays = 30;
inline constexpr size_t kReadRememberMax = 2000;

struct ReadMessage {
  std::string day;        // DD/MM/YY, the day it was stored
  std::string bbsNumber;  // as the read command carried it
  std::string bid;        // its bulletin ID, "" while unknown
};

std::string readMessagesName(std::string_view bbsCall);
std::string encodeReadMessage(const ReadMessage& m);
// False for a line that is not one of the file's.
bool decodeReadMessage(std::string_view line, ReadMessage& out);

// The file's messages still remembered on day today (DD/MM/YY), oldest
// first; rewritten when some were dropped (too old, too many, damaged).
// A missing file is none.
int loadReadMessages(Files& files, std::string_view bbsCall, std::string_view today, std::vector<ReadMessage>& out);
// One more, appended without a sync: a line lost to a power cut costs at
// worst a message stored twice, never one lost.
int appendReadMessage(Files& files, std::string_view bbsCall, const ReadMessage& m);

}  // namespace kvt
