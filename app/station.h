// The station as app/ builds and wires it: the platform's seams, the parts
// (journal, wire, message base, line reader) and every record, owned in one
// place. Only app/ sees all of it: each floor below is handed the parts and
// records it uses (the one Call, built here and kept), never the station. Tests may drive their part inside a whole station through the
// test stations beside this one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/status_page.h"
#include "calls/call.h"
#include "core/call_schedule.h"
#include "core/config.h"
#include "core/journal.h"
#include "core/next_call.h"
#include "core/notices.h"
#include "core/stamps.h"
#include "core/wire.h"
#include "desk/day_list_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/port_address.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/sector_guard.h"
#include "platform/serial_link.h"
#include "platform/tone.h"
#include "platform/waiter.h"
#include "screen/traffic_monitor.h"
#include "screen/traffic_state.h"
#include "store/housekeeping_state.h"
#include "store/message_base.h"
#include "store/message_index.h"
#include "store/pending_list_state.h"
#include "store/registration_state.h"
#include "tnc/receive_notification.h"
#include "tnc/tnc_setup_state.h"

namespace kvt {

struct Platform {
  Clock& clock;
  SerialLink& link;
  Screen& screen;
  Keyboard& keyboard;
  Files& files;
  Printer& printer;
  ToneOutput& tone;
  Waiter& waiter;
};

// Own variables of the main loop.
struct LoopState {
  double lastRefresh = 0;  // monotonic seconds
  double passStart = 0;    // monotonic seconds
  // Set when a serial read failed inside this pass: the rest of the pass is
  // skipped and the next one starts again at step 1.
  bool restartPass = false;
  // The working directory is checked at start-up, once a minute between
  // calls and at a call's trigger.
  double lastStorageCheck = -1e18;  // monotonic seconds
  // Which calls of the schedule have been made or passed over.
  CallPlan plan;
  // The entry the operator selected with the arrows: "+", "-" and the
  // queue dialogues act on it. With CALLS=ALL the current entry is the one
  // being called while a call is under way, and this one again after it.
  int selectedEntry = 1;
  // CALLS=ALL: each entry's minute ([entry - 1]), moved by "+" and "-".
  std::vector<int> entryMinutes;
  // Calls in a row in which the TNC or the link gave no answer at all, and
  // the row-24 notice that says so from the third on; cleared when a call
  // gets an answer.
  int silentCalls = 0;
};

// The program's version, as the main screen shows it.
inline constexpr const char* kStationVersion = "3.1 (900908)";

struct Station {
  explicit Station(Platform p)
      : indexGuard(p.files, kIndexName, kIndexSideName, kIndexOtherSideName),
        io(Platform{p.clock, p.link, p.screen, p.keyboard, indexGuard, p.printer, p.tone, p.waiter}),
        journal(io.files, io.clock, stamps, notices, io.screen),
        wire(io.link, io.screen, io.waiter, journal, port, health),
        messageBase(io.files, journal),
        reader(io.link, io.clock, wire, journal, health, port),
        monitor(traffic, tune, config, io.screen, io.clock, io.tone, io.waiter),
        trans(wire, io.clock, config.trans),
        call(CallParts{reader, wire, journal, notices, messageBase, reg, pending, io.files, io.screen, io.clock,
                       io.link, schedule, profile, promptText, tnc, monitor, config.myCall, trans}) {}
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // KVT.MES's sectors written through a synced side image first: the
  // files every part is handed (io.files) pass through it.
  SectorGuardFiles indexGuard;
  Platform io;
  std::string version = kStationVersion;
  std::string routingDefault = kDefaultRouting;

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
  const SoftwareProfile* profile = nullptr;  // of the current entry
  std::string promptText;

  LoopState loop;
  NextCall nextCall;
  TncSetup tnc;

  Registration reg;
  PendingList pending;
  Housekeeping housekeeping;

  TrafficTable traffic;
  MmlState tune;

  DayListCounts dayList;

  // Built once from the parts above (it keeps references to them), and
  // kept: the call's own records live in it.
  TrafficMonitor monitor;
  // A command-mode TNC's transparent mode for compressed forwarding.
  TncTransparent trans;
  Call call;

  // The status page and the call history (app/status_page.h).
  StatusPage page;

  // Set by an orderly stop (Escape, a missing KVT.CNF, an unknown software):
  // the main loop returns and main ends the process.
  bool stopRequested = false;
  std::string stopMessage;
  // What main prints on standard error after the stop message: where a
  // directory without KVT.CNF finds its example files.
  std::string stopHint;
};

}  // namespace kvt
