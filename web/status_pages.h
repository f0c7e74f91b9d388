// The status page's documents, each rendered from the snapshot alone:
//   /             the station at a glance, refreshed by /page.js without a reload
//   /messages     the newest headers of the base
//   /messages/N   the text of one of them
//   /api/status   the same as / in JSON (fields in the README)
//   /metrics      the Prometheus text format
#pragma once

#include <string>

#include "web/status_snapshot.h"

namespace kvt {

// Calls listed on "/" and in the JSON.
inline constexpr size_t kListedCalls = 20;
// Seconds between two refreshes of "/" in the browser.
inline constexpr int kPageRefreshSeconds = 5;

std::string homePage(const StatusSnapshot& s);
std::string messagesPage(const StatusSnapshot& s);
// Empty when the message is not among the snapshot's.
std::string messagePage(const StatusSnapshot& s, int number);
std::string statusJson(const StatusSnapshot& s);
std::string metricsText(const StatusSnapshot& s);
// The script of "/": fetches the page again and swaps its main part.
std::string pageScript();

// "yyyy-mm-dd hh:mm:ss" of wall seconds.
std::string stampText(int64_t wallSeconds);

}  // namespace kvt
