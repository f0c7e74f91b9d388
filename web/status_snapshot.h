// What the status page shows, as one plain record: app/ fills it from the
// station at every pass of the loop (the slow parts, read from files, less
// often), and the page renders from it alone. The page never reads the
// station or its files, so nothing it does can change them or hold them up.
//
// Texts marked "air" are bytes as they came from the BBS or the TNC (code
// page 437, any byte possible): the page shows them as their glyphs and
// escaped. The others are the station's own texts (ASCII or UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/call_summary.h"

namespace kvt {

struct QueueCounts {
  std::string bbs;    // air: the entry's BBS call as written in KVT.DAT
  int messages = 0;   // numbers in its "MF" file
  int downloads = 0;  // requests in its "DF" file
  int uploads = 0;    // requests in its "UF" file
};

struct HeaderRow {
  int number = 0;
  std::string type, from, to, route, date, time, title;  // air
  std::string size;                                       // air
  bool personal = false;  // addressed to MYCALL
  // The text, read with the headers (only for the newest kept on the page);
  // textKnown false: it could not be read.
  std::string text;  // air
  bool textKnown = false;
};

struct StatusSnapshot {
  // Filled at all (app/ has run a pass since the page opened).
  bool ready = false;
  int64_t now = 0;          // wall seconds (wallSeconds)
  std::string version;
  std::string myCall;       // air (typed by the operator, shown as written)
  std::string port;         // the "C" line's address
  bool linkUp = false;
  std::string linkState;    // "aperta" / "chiusa", with the TNC's set-up state

  // The next call.
  int nextEntry = 0;
  std::string nextBbs;      // air
  std::string nextTime;     // hh:mm:ss, empty: none within its hours

  // The call under way.
  bool callActive = false;
  std::string callBbs;      // air
  std::string callPhase;    // the dialogue's step, in words
  int64_t callStart = 0;    // wall seconds
  CallSummary callTally;    // so far (its counts)
  uint64_t callBytesIn = 0;
  uint64_t callBytesOut = 0;

  // Every call of the history, oldest first (the page shows the last 20 and
  // plots the rest).
  std::vector<CallSummary> calls;

  // The message base.
  int live = 0;
  int deleted = 0;
  int personal = 0;
  std::vector<HeaderRow> messages;  // newest first

  std::vector<QueueCounts> queues;  // per entry of the schedule

  std::vector<std::string> errLines;  // air: the last lines of KVT.ERR
  std::vector<std::string> logLines;  // air: the last lines of KVT.LOG

  // Frames heard per hour, the hour of `now` last (48 values).
  std::vector<int> framesPerHour;

  // Totals for the monitoring interface, since the history began.
  uint64_t bytesInTotal = 0;
  uint64_t bytesOutTotal = 0;
  int64_t lastGoodCall = 0;  // wall seconds of the last call done; 0: none
};

}  // namespace kvt
