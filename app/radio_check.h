// The radio path's self-check between calls. A call that timed out because
// the TNC never answered its "MON OFF", or because nothing at all came back
// after the connect command, is taken as a TNC that stopped answering: one
// KVT.ERR line, the port is closed, and the loop opens it again and sends
// the set-up anew. From the third such call in a row a row-24 notice says
// so, until a call gets an answer.
#pragma once

namespace kvt {

struct Station;

enum class RadioSilence {
  None,       // the TNC and the link answered (or the call ended otherwise)
  Tnc,        // no "MONITOR was" to the call's "MON OFF"
  Link,       // the connect went out and nothing came back
};

// What the call under way has heard so far, asked as it times out (before
// its state is cleared).
RadioSilence silenceOfCall(const Station& station);
// After a timed-out call: a silent one is logged and the port reopened; any
// other resets the count.
void checkRadioPath(Station& station, RadioSilence silence);
// Every pass: an answer after the connect clears the count and the notice.
void noteRadioAnswer(Station& station);

}  // namespace kvt
