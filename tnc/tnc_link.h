// Keeping the TNC's link open, and the TNC's own command sequences: the
// set-up after the port opens and the disconnect of a call left connected.
#pragma once

namespace kvt {

struct Station;

// Opens station.port on the link. Failures are logged (KVT.ERR, once an
// outage) and shown on row 25; returns true when the link is open.
bool openPort(Station& station);
// Reopens a link that failed or never opened, at most once a second. A TNC
// that comes back gets its set-up again: at once between calls, after the
// call when it came back during one.
void maintainLink(Station& station);
// "CONO OFF", "CR ON", the pause and, for kind "K", "MON ON": sent once the
// link is open, and again after the TNC came back (a set-up cut short by
// an outage thus goes out whole when the link is back).
void setUpTnc(Station& station);
// ETX back to command state, the pause, "D" CR, when a call is set up.
void disconnectTnc(Station& station);

}  // namespace kvt
