/*
 * Opens a call in two stages: start() resets the summary, the progress and much of the call record
 * and sends MON OFF, then connect() sends one connect command once the TNC is ready.
 */
#include "calls/call.h"
#include "core/text.h"

namespace kvt {

void Call::start() {
  summary_ = CallSummary{};
  summary_.bbs = schedule_.current().bbsCall;
  summary_.startedAt = clock_.monotonic();
  summary_.start = wallSeconds(clock_.now());
  progress_ = CallProgress{};
  reportDue_ = false;
  endedSilent_ = false;
  pageOffSent_ = false;
  call_.bbsConnected = false;
  call_.byeSent = false;
  // These byte counts run on from one call to the next, so showProgress subtracts the starting
  // values to get this call's own traffic.
  bytesInAtStart_ = reader_.bytesReceived();
  bytesOutAtStart_ = wire_.bytesSent();
  readsStoredAtStart_ = reg_.textsStored;
  call_.callActive = true;
  call_.screenValid = false;
  call_.triggeredAt = clock_.monotonic();
  reader_.dropPartial();
  link_.takeLinkLoss();  // one of an earlier call, already seen
  wire_.sendLine("MON OFF\r");
  tnc_.monitorOn = false;
  call_.monitorAnswered = false;
  call_.answeredSinceConnect = false;
  call_.bbsSid.clear();
  call_.forwarding.reset();
  call_.forwardingDone = false;
}

void Call::connect() {
  if (!call_.tncReady || call_.connectSent) return;
  const ScheduleEntry& entry = schedule_.current();
  std::string command;
  if (isDirect(entry)) {
    command = "C " + entry.bbsCall;
    enter(Step::Command);
  } else {
    screen_.printLine(numberField(static_cast<long long>(entry.node.size())));
    // Only the node is called here, say "C IW2NOD"; the BBS's own "C I1ABC" follows when the
    // node's connected line arrives in ViaNode.
    command = "C " + entry.node;
    enter(Step::ViaNode);
  }
  call_.connectSent = true;
  wire_.sendLine(command);
  screen_.printLine(command);
  call_.screenValid = true;
  call_.lastActivity = clock_.monotonic();
}

}  // namespace kvt
