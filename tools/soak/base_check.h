// The consistency of a message base that the real station wrote, as the soak
// run checks it at its end. Every live header has a non-empty text; headers
// are numbered as their records, consecutively up to the control record's
// last number; the batch is closed; no message of the BBS is stored twice
// (the same sender and title twice); a bulletin of tncsim ("Bollettino N di
// ...") has the text the simulator sent for N.
#pragma once

#include <string>
#include <vector>

namespace soak {

struct BaseReport {
  std::vector<std::string> problems;
  int last = 0, live = 0, deleted = 0, bulletins = 0;
  bool consistent() const { return problems.empty(); }
  std::string summary() const;
};

BaseReport checkBase(const std::string& dir);

}  // namespace soak
