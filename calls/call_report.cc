// What a call tells its operator as it goes and when it ends: the progress
// line held on row 25, the summary line of every call in KVT.LOG, the one
// KVT.ERR line of a call that failed.
#include "calls/call.h"

#include "core/error_places.h"
#include "core/text.h"
#include "platform/errors.h"

namespace kvt {

void Call::enter(Step next) {
  call_.step = next;
  if (next == Step::Listing) setPhase(CallPhase::Listing);
  if (next == Step::Reading) setPhase(CallPhase::Reading);
}

void Call::setPhase(CallPhase phase) {
  if (progress_.phase == phase) return;
  progress_.phase = phase;
  progress_.file.clear();
  progress_.fileBytes = 0;
  progress_.fileSize = -1;
}

void Call::showProgress() {
  if (!call_.callActive) return;
  summary_.bytesIn = static_cast<int64_t>(reader_.bytesReceived() - bytesInAtStart_);
  summary_.bytesOut = static_cast<int64_t>(wire_.bytesSent() - bytesOutAtStart_);
  if (progress_.phase == CallPhase::Reading) {
    progress_.reading = reg_.readIndex - 1;
    progress_.toRead = reg_.listIndex - 1;
  }
  // The dialogue scrolls above it; the cursor goes back where it was.
  screen_.holdLastRow(true);
  const int row = screen_.row(), col = screen_.col();
  const Attr attr = screen_.attr();
  std::string line = progressLine(summary_, progress_);
  line.resize(Screen::kCols - 1, ' ');
  screen_.writeAt(Screen::kRows, 1, line, Attr::Reverse);
  screen_.locate(row < Screen::kRows ? row : Screen::kRows - 1, col);
  screen_.setAttr(attr);
}

void Call::reportEnd() {
  if (!reportDue_) return;
  reportDue_ = false;
  journal_.log(summaryLine(summary_));
  if (!callFailed(summary_.end) || endedSilent_) return;
  const int err = summary_.end == CallEnd::TimedOut ? kErrDeviceTimeout : kErrDeviceUnavailable;
  journal_.error(err, place::kCallFailed, {}, failedCallText(summary_));
}

std::string Call::routeOf(const MessageHeader& header) const {
  std::string route = header.atBbs;
  while (!route.empty() && route.back() == ' ') route.pop_back();
  if (route == kDefaultRouting) return {};
  size_t from = route.find_first_not_of(" @");
  if (from == std::string::npos) return {};
  return " @ " + route.substr(from);
}

}  // namespace kvt
