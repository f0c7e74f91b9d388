// What the end-to-end tests of a whole call share, whatever the TNC (a
// TNC2 on a pseudo-terminal, an AGW port, a KISS TNC over TCP or on a
// pseudo-terminal): the rig, the fixed day of the call, the skips when
// tmux or libfaketime is missing, a message queued through the keys, the
// checks of the simulator's story and of the traffic table.
//
// The helpers that assert are void: call them under ASSERT_NO_FATAL_FAILURE
// where the rest of the test depends on them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/e2e/harness.h"

namespace e2e {

// A fixed day; the call at minute 30 of every hour, the station started
// shortly before it.
inline constexpr const char* kCallMmss = "3000";
inline constexpr const char* kBeforeCall = "@2024-03-10 10:29:35";

// KVT.ERR lines of the link: opening the port, reading from it, writing to
// it. An outage is logged once, by whichever of the open, a read or a write
// meets it first (a set-up line written just after the TNC went).
int linkErrors(const std::string& err);

class StationTest : public ::testing::Test {
 protected:
  // Skips when tmux is missing.
  void SetUp() override;
  // Skips when libfaketime is missing (a test that moves the clock).
  void needFaketime();
  // The station's main screen, with its next-call line.
  bool mainScreenShown(double seconds = 20);
  std::string file(const std::string& name) const { return readFile(rig.path(name)); }
  bool logHas(const std::string& text, double seconds);

  // A private message to IW2XYZ at the selected BBS, typed through the keys.
  void queueMessage(const std::string& subject, const std::vector<std::string>& lines);
  // The simulator's log holds these events in this order.
  void expectSimEvents(const std::vector<std::string>& events);
  // The traffic table shows the simulated stations; Escape ends the station
  // and leaves the table's rows in KVT.CAN.
  void expectTrafficTableThenKvtCan();
  // With the simulator started as --lose-link 1 --loss mid-line and the
  // station about to call: the link goes down in the middle of a text line
  // of the first read. The call ends at once (no time-out), one KVT.LOG
  // line says how, the cut line is the message's own line (nothing of the
  // report glued to it) and the message waits for the next call.
  void expectMidLineLossEndsTheCall();
  // With the simulator started as --lose-link 3 --loss close
  // --relist-after-loss --keep-serving and the station about to call: the
  // first call reads two messages whole and breaks in the third; the BBS,
  // holding the lost session, lists all three again at the next call (an
  // hour later), which reads only the one cut off. The base holds each
  // message once, live.
  void expectARelistedMessageReadWholeIsStoredOnce();
  // With the simulator started as --lose-link 1 --loss tnc-gone and the
  // station about to call: the BBS's TNC goes in the middle of a line of the
  // first read. The call ends once the TNC's link gives up (well before
  // the 500 s time-out), KVT.LOG says "*** retry count exceeded" on a line
  // of its own, and the cut message is not live.
  void expectADeadFarEndEndsTheCallWithItsReason(double seconds);
  // A TCP port for a simulator on the network, in port.
  void useFreePort() {
    port = freeTcpPort();
    ASSERT_GT(port, 0);
  }
  // A "C" line the station refuses at its start: it ends at once and logs
  // the line (place 110).
  static void expectRefusedPortLine(const std::string& line);

  Rig rig;
  int port = -1;
};

}  // namespace e2e
