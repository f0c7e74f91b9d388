#include "calls/call.h"
#include "core/text.h"

namespace kvt {

void Call::start() {
  call_.callActive = true;
  call_.screenValid = false;
  call_.triggeredAt = clock_.monotonic();
  reader_.dropPartial();
  link_.takeLinkLoss();  // one of an earlier call, already seen
  wire_.sendLine("MON OFF\r");
  tnc_.monitorOn = false;
  call_.monitorAnswered = false;
  call_.answeredSinceConnect = false;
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
