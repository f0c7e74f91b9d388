// The TNC's own set-up, as the link keeper keeps it: whether the set-up
// sequence and the monitor went out on the link open now, and when the port
// was last reopened. The link keeper (tnc/tnc_link.h) owns it; the call's
// code above it marks the monitor on and off as it sends "MON ON" and
// "MON OFF".
#pragma once

namespace kvt {

struct TncSetup {
  // "CONO OFF", "CR ON" (and "MON ON") have gone out on this link.
  bool tncInitialised = false;
  // The TNC's monitor is on (switched on before a monitor line is drawn).
  bool monitorOn = false;
  // The port was opened again during a call: the TNC may be another one, or
  // restarted, and gets the whole set-up once the call is over.
  bool setUpAfterCall = false;
  double lastReopen = -1e9;  // monotonic seconds of the last port reopen
};

}  // namespace kvt
