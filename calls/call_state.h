// The one record of the call under way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvt {

// Where the call stands; the table at the top of calls/call.h says how each
// line or event moves it. The numbers are only the fuzz targets' encoding.
enum class Step : int {
  Idle = 0,
  Command = 1,
  Listing = 2,
  Reading = 3,
  ViaNode = 4,
  SendHeader = 5,
  Downloading = 6,
  Uploading = 7,
  SendText = 8,
  Forwarding = 9,  // an FBB forwarding session (calls/forwarding.h)
};
inline constexpr int kStepCount = 10;

struct ForwardingRun;

// A BBS's pager seen at the end of the line being received: since when it
// has stood there, unchanged, without a line end.
struct PagerWatch {
  bool seen = false;
  uint64_t bytes = 0;  // the line reader's byte count when it was seen
  double since = 0;    // monotonic seconds
};

struct CallState {
  // The received line the dialogue's tests are working on: each test sees
  // what the one before left of it.
  std::string line;
  bool callActive = false;
  Step step = Step::Idle;  // set only through Call::enter
  bool tncReady = false;
  bool connectSent = false;
  bool screenValid = false;
  // Monotonic seconds of the connect command or of the last line received
  // in a call (monotonic, so midnight does not break the time-out).
  double lastActivity = 0;
  // Monotonic seconds of the "MON OFF" of the call, for the way out when
  // the TNC never answers it.
  double triggeredAt = 0;
  // Lines that began as the TNC's own link-loss lines came in a step where
  // the BBS sends data: they are held back. Another line after them makes
  // them data (handed to the step before it); no byte within
  // kLinkDoubtSeconds ends the call as a lost link.
  bool linkInDoubt = false;
  double doubtSince = 0;    // monotonic seconds of the last one
  uint64_t doubtBytes = 0;  // the line reader's byte count at that moment
  std::vector<std::string> heldLines;
  // The first held line came just before link-loss words the link had
  // waiting: a line the loss may have cut (a played TNC ends it with a CR
  // of its own). Dropped if the loss is confirmed, data otherwise.
  bool heldCut = false;
  // The TNC answered the call's "MON OFF" ("MONITOR was ..."), and some
  // line came back after the connect command: the radio path's self-check.
  bool monitorAnswered = false;
  bool answeredSinceConnect = false;
  PagerWatch pager;
  // The direct call's "*** CONNECTED" was logged; the bye went out.
  bool bbsConnected = false;
  bool byeSent = false;
  // The BBS's SID line as it greeted ("" when none), and the forwarding
  // session under way (null when none) and whether this call had one.
  std::string bbsSid;
  std::shared_ptr<ForwardingRun> forwarding;
  bool forwardingDone = false;
};

}  // namespace kvt
