// The status page as the station runs it: the "W" line read at start-up,
// the server opened and put into the one wait, and at every pass the
// snapshot the page renders from filled from the station. Also the call
// history: each call's summary goes to KVT.HIS when the call ends, page or
// no page.
//
// The quick parts of the snapshot (clock, link, next call, the call under
// way) are filled at every pass. The parts read from files (the base, the
// queues, the logs' last lines, the newest messages) are read again when a
// call ended, when a client asked and they are older than
// kSlowFreshSeconds, and at least every kSlowStaleSeconds: a page nobody
// looks at costs the station almost nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/call_summary.h"
#include "platform/http_server.h"
#include "platform/waiter.h"
#include "web/page_access.h"
#include "web/status_snapshot.h"

namespace kvt {

struct Station;

inline constexpr double kSlowFreshSeconds = 10;
inline constexpr double kSlowStaleSeconds = 300;
// Lines of KVT.ERR and KVT.LOG shown, headers of the newest messages kept
// (with their texts, each cut at kShownTextBytes).
inline constexpr size_t kShownLogLines = 12;
inline constexpr size_t kShownMessages = 50;
inline constexpr size_t kShownTextBytes = 16 * 1024;
inline constexpr size_t kFrameHours = 48;

// The call under way as the history will record it.
struct CallWatch {
  bool active = false;
  int64_t start = 0;        // wall seconds
  double startMono = 0;     // monotonic seconds
  std::string bbs;
  uint64_t bytesIn = 0;     // the counters when it started
  uint64_t bytesOut = 0;
};

struct StatusPage {
  StatusPage() = default;
  StatusPage(const StatusPage&) = delete;
  StatusPage& operator=(const StatusPage&) = delete;
  ~StatusPage() {
    if (waiter && waiter->side == server.get()) waiter->side = nullptr;
  }

  // Builds the server for a "W" line; main sets the real one, tests a fake.
  // Unset: a "W" line stops the station (no server in this program).
  HttpServerMaker maker;
  PageAddress address;
  std::unique_ptr<HttpServer> server;
  Waiter* waiter = nullptr;  // whose side the server is

  StatusSnapshot snapshot;
  CallWatch watch;
  // Frames heard per hour: the count at the last pass, the hour it was for.
  uint64_t framesSeen = 0;
  int64_t frameHour = 0;
  // The slow parts: when last read (monotonic), read again at the next pass.
  double slowAt = -1e18;
  bool slowDue = true;
  bool asked = false;  // a client asked since they were read
};

// At start-up, after KVT.CNF: reads the call history and, with a "W" line,
// opens the page. False when the station must stop (a bad "W" line, an
// address that cannot be served): the message says why.
bool openStatusPage(Station& station);

// At every pass of the loop: the call history at a call's start and end,
// then (page on) the snapshot.
void updateStatusPage(Station& station);

// The phase of the call under way, in words.
std::string callPhaseText(const Station& station);

}  // namespace kvt
