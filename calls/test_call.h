// calls/' test kit: what a test of the call's behaviour may reach inside a
// Call that the station may not: the call's records, a step entered by
// name (to start a test at it), and the handlers of single steps.
// LoneCall: a call on its own parts and fakes, with no station anywhere.
// CallKit: the same parts and records named as the station names them (a
// test of the call reads as one written against the station), over a
// MemoryFiles directory that a test can make fail, a fake clock and link.
#pragma once

#include <string>
#include <string_view>

#include "calls/call.h"
#include "platform/fake_link.h"
#include "platform/faulty_files.h"
#include "platform/keyboard.h"
#include "platform/memory_files.h"
#include "platform/port_address.h"
#include "platform/tone.h"
#include "platform/waiter.h"
#include "core/stamps.h"
#include "screen/traffic_state.h"
#include "store/pending_lists.h"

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
  static void startForwarding(Call& c) { c.startForwarding(); }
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
inline void startForwarding(Call& c) { CallAccess::startForwarding(c); }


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
  TncTransparent trans{wire, clock, config.trans};
  Call call{CallParts{reader, wire, journal, notices, base, reg, pending, files, screen, clock, link, schedule,
                      profile, promptText, tnc, monitor, config.myCall, trans}};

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

namespace kvt {

// The platform's seams a call and its parts use.
struct CallIo {
  Clock& clock;
  SerialLink& link;
  Screen& screen;
  Files& files;
  ToneOutput& tone;
  Waiter& waiter;
};

// The parts and records a Call is handed, built and wired as the station
// does it, with the station's names; the one Call built last and kept.
struct CallStation {
  explicit CallStation(CallIo p)
      : io(p),
        journal(io.files, io.clock, stamps, notices, io.screen),
        wire(io.link, io.screen, io.waiter, journal, port, health),
        messageBase(io.files, journal),
        reader(io.link, io.clock, wire, journal, health, port),
        monitor(traffic, tune, config, io.screen, io.clock, io.tone, io.waiter),
        trans(wire, io.clock, config.trans),
        call(CallParts{reader, wire, journal, notices, messageBase, reg, pending, io.files, io.screen, io.clock,
                       io.link, schedule, profile, promptText, tnc, monitor, config.myCall, trans}) {}
  CallStation(const CallStation&) = delete;
  CallStation& operator=(const CallStation&) = delete;

  CallIo io;
  Config config;
  PortAddress port;
  Stamps stamps;
  Notices notices;
  LinkHealth health;
  Journal journal;
  Wire wire;
  MessageBase messageBase;
  LineReader reader;
  Schedule schedule;
  const SoftwareProfile* profile = nullptr;
  std::string promptText;
  // The main loop's one flag a read sets: the rest of its pass is skipped.
  struct {
    bool restartPass = false;
  } loop;
  TncSetup tnc;
  Registration reg;
  PendingList pending;
  TrafficTable traffic;
  MmlState tune;
  TrafficMonitor monitor;
  TncTransparent trans;
  Call call;
};

// The kit's working directory: files in memory, read and written by the
// test's side as a directory on disk would be.
struct KitDir : MemoryFiles {
  std::string read(std::string_view name) const { return contents(name); }
  void write(std::string_view name, std::string bytes) { put(name, std::move(bytes)); }
};

// A CallStation on fakes: the clock, the TNC's link (open), the screen
// model, keys and tone, the directory (healthy until a test makes it fail).
struct CallKit {
  FakeClock clock;
  FakeLink link;
  Screen screen;
  FakeKeyboard keyboard;
  KitDir dir;
  FaultyFiles files{dir};
  FakeTone tone;
  FakeWaiter waiter{clock, keyboard, link};
  CallStation station{CallIo{clock, link, screen, files, tone, waiter}};

  CallKit() {
    tone.clock = &clock;
    std::string message;
    link.open(PortAddress{}, message);
  }
};

// Selecting the schedule's current entry as the station does it: its
// queues, its profile and prompt.
inline EntrySelection selectEntryOf(CallStation& st) {
  return selectEntry(st.schedule, st.config, st.io.files, st.journal, st.pending, st.profile, st.promptText,
                     st.messageBase);
}

namespace testing {

inline Call& callOf(CallStation& st) { return st.call; }
// The receive notification into the call as the main loop runs it (a read
// failure cuts the pass short).
inline void serviceLink(CallStation& st) {
  if (st.call.serviceLink() == ReadOutcome::Failed) st.loop.restartPass = true;
}
inline void onSerialData(CallStation& st) {
  if (st.call.onSerialData() == ReadOutcome::Failed) st.loop.restartPass = true;
}

}  // namespace testing
}  // namespace kvt
