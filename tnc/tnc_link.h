// Keeping the TNC's link open, and the TNC's own command sequences: the
// set-up after the port opens and the disconnect of a call left connected.
#pragma once

#include "core/journal.h"
#include "core/notices.h"
#include "core/wire.h"
#include "platform/clock.h"
#include "platform/port_address.h"
#include "platform/screen.h"
#include "platform/serial_link.h"
#include "tnc/tnc_setup_state.h"

namespace kvt {

// The link to the TNC and what reports its trouble: opens the port and
// reopens it after an outage, keeping the TNC's set-up record (whether the
// set-up must go out again) in step. Failures go to the journal (KVT.ERR,
// once an outage, through health.linkTrouble) and to the port notice.
class LinkKeeper {
 public:
  LinkKeeper(SerialLink& link, const PortAddress& port, const Clock& clock, Journal& journal, LinkHealth& health,
             Notices& notices, Screen& screen, TncSetup& setup)
      : link_(link),
        port_(port),
        clock_(clock),
        journal_(journal),
        health_(health),
        notices_(notices),
        screen_(screen),
        setup_(setup) {}

  // Opens the port on the link. Failures are logged (KVT.ERR, once an
  // outage) and shown on row 25; returns true when the link is open.
  bool openPort();
  // Reopens a link that failed or never opened, at most once a second. A
  // TNC that comes back gets its set-up again: at once between calls
  // (callActive false), after the call when it came back during one.
  // Returns true when the link opened again here. The caller does not call
  // it once the program is ending: the link is never reopened then.
  bool maintainLink(bool callActive);

 private:
  SerialLink& link_;
  const PortAddress& port_;
  const Clock& clock_;
  Journal& journal_;
  LinkHealth& health_;
  Notices& notices_;
  Screen& screen_;
  TncSetup& setup_;
};

// "CONO OFF", "CR ON", the pause and, for kind "K", "MON ON": sent once the
// link is open, and again after the TNC came back (a set-up cut short by
// an outage thus goes out whole when the link is back). One held back for
// the call's end (setUpAfterCall) goes out once callActive is false.
void setUpTnc(TncSetup& setup, const SerialLink& link, Wire& wire, char tncKind, bool callActive);
// The one way the station ends the TNC's connection: ETX (back to the
// command state), then the disconnect command. Each moment has its bytes,
// as the TNCs in the field have always been sent them:
enum class HangUp {
  // The program ends: byte by byte, with the pause, so a slow TNC takes the
  // "D" after it left conversation.
  AtExit,
  // The link failed or its retries ran out: byte by byte, no pause (the
  // link is already down; the "D" only clears the TNC's state).
  AfterFailure,
  // The BBS is busy: each as a line of its own ("\x03" CR, "D" CR CR).
  AfterBusy,
  // A call gone silent: each as a line, the command in lower case, as the
  // time-out has always sent it.
  AfterTimeOut,
};
void hangUp(Wire& wire, HangUp when);
// At the program's end, when a call is set up (tncReady): the screen is
// cleared first, then hangUp(AtExit).
void disconnectTnc(Wire& wire, Screen& screen, bool tncReady);

}  // namespace kvt
