// calls/' test kit: what a test of the call's behaviour may reach inside a
// Call that the station may not: the call's records, a step entered by
// name (to start a test at it), and the handlers of single steps.
// LoneCall: a call on its own parts and fakes, with no station anywhere.
#pragma once

#include <string>
#include <string_view>

#include "calls/call.h"
#include "platform/fake_link.h"
#include "platform/keyboard.h"
#include "platform/memory_files.h"
#include "platform/port_address.h"
#include "platform/tone.h"
#include "platform/waiter.h"

namespace kvt::testing {

struct CallAccess {
  static CallState& records(Call& c) { return c.call_; }
  static TransferState& transfer(Call& c) { return c.transfer_; }
  static void enter(Call& c, Step s) { c.enter(s); }
  static void handleCallLine(Call& c) { c.handleCallLine(); }
  static void startList(Call& c) { c.startList(); }
  static void listLine(Call& c, const std::string& line) { c.listLine(line); }
  static void readLine(Call& c, const std::string& line) { c.readLine(line); }
  static void endDialogue(Call& c, std::string_view line) { c.endDialogue(line); }
  static void startUploads(Call& c) { c.startUploads(); }
};

// The call's records, for a test that sets up a moment of a call.
inline CallState& records(Call& c) { return CallAccess::records(c); }
inline TransferState& transferOf(Call& c) { return CallAccess::transfer(c); }
// The test entry point for a step: the call stands at it as if it had got
// there (through the same enter every transition takes).
inline void enterStep(Call& c, Step s) { CallAccess::enter(c, s); }
// A call under way, the TNC ready and the connect sent, standing at s.
inline void underWay(Call& c, Step s) {
  CallState& r = records(c);
  r.callActive = r.tncReady = r.connectSent = true;
  enterStep(c, s);
}
inline void handleCallLine(Call& c) { CallAccess::handleCallLine(c); }
inline void startList(Call& c) { CallAccess::startList(c); }
inline void listLine(Call& c, const std::string& line) { CallAccess::listLine(c, line); }
inline void readLine(Call& c, const std::string& line) { CallAccess::readLine(c, line); }
inline void endDialogue(Call& c, std::string_view line) { CallAccess::endDialogue(c, line); }
inline void startUploads(Call& c) { CallAccess::startUploads(c); }


// A call on its own parts and fakes, with no station anywhere: the bytes go
// in over the fake link and through the line reader into Call::onLine. The
// call is under way with the TNC ready, every transfer phase done.
struct LoneCall {
  FakeClock clock;
  FakeLink link;
  Screen screen;
  FakeKeyboard keyboard;
  MemoryFiles files;
  FakeTone tone;
  FakeWaiter waiter{clock, keyboard, link};
  PortAddress port;
  Stamps stamps{"23/12/26", "10:00:00"};
  Notices notices;
  LinkHealth health;
  Journal journal{files, clock, stamps, notices, screen};
  Wire wire{link, screen, waiter, journal, port, health};
  LineReader reader{link, clock, wire, journal, health, port};
  MessageBase base{files, journal};
  Registration reg;
  PendingList pending;
  Schedule schedule;
  const SoftwareProfile* profile = nullptr;
  std::string promptText = "de I1ABC>";
  TncSetup tnc;
  Config config;
  TrafficTable traffic;
  MmlState tune;
  TrafficMonitor monitor{traffic, tune, config, screen, clock, tone, waiter};
  Call call{CallParts{reader, wire, journal, notices, base, reg, pending, files, screen, clock, link, schedule,
                      profile, promptText, tnc, monitor}};

  LoneCall() {
    std::string message;
    link.open(PortAddress{}, message);
    wire.setReceive(ReceiveMode::On);
    ScheduleEntry entry;
    entry.bbsCall = "I1ABC";
    schedule.entries.push_back(entry);
    records(call).callActive = records(call).tncReady = true;
    pending.messagesDone = pending.uploadsDone = pending.downloadsDone = true;
  }
  // Bytes from the TNC, every completed line handled.
  void receive(const std::string& bytes) {
    link.feed(bytes);
    while (link.hasIncoming()) {
      if (reader.read(call) != ReadOutcome::Done) return;
    }
  }
};

}  // namespace kvt::testing
