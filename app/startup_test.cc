#include "app/end_program.h"
#include "app/main_loop.h"
#include "app/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/call.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "core/storage_check.h"
#include "core/test_files.h"
#include "app/test_station.h"
#include "core/wire.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "tnc/tnc_link.h"

namespace kvt {
namespace {

std::string entryLine(const std::string& call8, const std::string& node8, const std::string& minSec,
                      const std::string& from, const std::string& to, const std::string& software8 = "FBB     ") {
  return call8 + node8 + minSec + software8 + from + to;
}

const std::string kDirect = "        ";

std::string config(char tnc) {
  return lines({"CCOM1:9600,N,8,1", std::string("HTNC=") + tnc + " BEEP=N MYCALL=I1ZZZZ", profileLine("FBB     ", ">"),
                "fine"});
}

bool screenShows(const Screen& screen, const std::string& text) {
  for (int r = 1; r <= Screen::kRows; ++r) {
    if (screen.rowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

// A station started from files in its directory, with a wire log that
// records, for every write, the wall time and the total paused so far.
class Loop : public ::testing::Test {
 protected:
  struct Write {
    std::string bytes;
    std::string at;  // hh:mm:ss
    double paused;
  };

  void start(const std::string& cnf, const std::vector<std::string>& dat) {
    ts.dir.write("KVT.CNF", cnf);
    std::vector<std::string> withClosing = dat;
    withClosing.push_back("fine");
    ts.dir.write("KVT.DAT", lines(withClosing));
    ts.link.onWrite = [this](std::string_view bytes) {
      writes.push_back({std::string(bytes), timeOfDayText(ts.clock.now()), ts.waiter.totalPaused});
      if (responder) responder(std::string(bytes));
    };
    ASSERT_TRUE(startUp(st)) << st.stopMessage;
  }
  void passes(int n) {
    for (int i = 0; i < n && !st.stopRequested; ++i) runPass(st);
  }
  // Runs passes until the wall clock shows hh:mm:ss (at most a day).
  void runUntil(const std::string& hhmmss) {
    for (int i = 0; i < 90000 && timeOfDayText(ts.clock.now()) != hhmmss && !st.stopRequested; ++i) runPass(st);
  }
  std::string wire() const {
    std::string out;
    for (const auto& w : writes) out += w.bytes;
    return out;
  }
  std::string wireFrom(size_t first) const {
    std::string out;
    for (size_t i = first; i < writes.size(); ++i) out += writes[i].bytes;
    return out;
  }
  const Write* find(const std::string& bytes) const {
    for (const auto& w : writes) {
      if (w.bytes == bytes) return &w;
    }
    return nullptr;
  }

  TestStation ts;
  Station& st = ts.station;
  std::vector<Write> writes;
  std::function<void(const std::string&)> responder;
};

TEST_F(Loop, StartUpCreatesTheIndexAndReadsTheFiles) {
  ts.clock.setTimeOfDay(10, 0, 0);
  start(config('K'), {entryLine("I1ABC   ", kDirect, "0530", "00", "23")});
  // The missing index is created as one empty line (the entry's selection
  // later stores itself in record 1); a new station's start is no error.
  EXPECT_EQ(ts.dir.read("KVT.MES").substr(0, 2), "\r\n");
  EXPECT_EQ(errLines(ts), std::vector<std::string>{});
  EXPECT_FALSE(hasPlace(ts, place::kCreateIndex));
  EXPECT_FALSE(hasPlace(ts, place::kReadControlAtStart));
  EXPECT_EQ(st.stamps.date, "23/12/26");
  EXPECT_EQ(st.stamps.time, "10:00");
  EXPECT_EQ(st.schedule.currentEntry, 1);
  ASSERT_NE(st.profile, nullptr);
  EXPECT_EQ(st.promptText, ">");
  EXPECT_EQ(st.nextCall.viaText, ")" + std::string(13, ' '));
  EXPECT_EQ(st.port.device, "/dev/ttyS0");
  EXPECT_EQ(st.port.speed, 9600);
  EXPECT_EQ(st.config.portNumber, 1);
  EXPECT_TRUE(ts.link.isOpen());
  EXPECT_EQ(ts.link.written(), "");  // the set-up belongs to the first pass
}

TEST_F(Loop, ViaTextForANode) {
  start(config('K'), {entryLine("I1ABC   ", "IW2NOD  ", "0530", "00", "23")});
  EXPECT_EQ(st.nextCall.viaText, ") Via IW2NOD  ");
}

TEST_F(Loop, CallMinuteAndSecondForms) {
  struct Case {
    std::string minSec;
    int minute;
    double value;
    std::string nextCall;
  } cases[] = {{"1500", 15, 1500, "10:15:00"}, {"0530", 5, 530, "10:05:30"}, {"0007", 0, 7, "10:00:07"}};
  for (const auto& c : cases) {
    TestStation fresh;
    fresh.dir.write("KVT.CNF", config('K'));
    fresh.dir.write("KVT.DAT", lines({entryLine("I1ABC   ", kDirect, c.minSec, "00", "23"), "fine"}));
    ASSERT_TRUE(startUp(fresh.station));
    EXPECT_EQ(fresh.station.nextCall.callMinute, c.minute) << c.minSec;
    EXPECT_DOUBLE_EQ(fresh.station.nextCall.callMinSecValue, c.value) << c.minSec;
    runPass(fresh.station);
    EXPECT_EQ(fresh.station.nextCall.nextCallTime, c.nextCall) << c.minSec;
  }
}

TEST_F(Loop, TypedEntryOfTwoDigitsGivesThatMinuteAndSecond) {
  ts.dir.write("KVT.CNF", config('K'));
  ts.keyboard.type("I1ABC\r\r15\rFBB\r");
  ASSERT_TRUE(startUp(st));
  EXPECT_EQ(st.nextCall.callMinute, 15);
  EXPECT_DOUBLE_EQ(st.nextCall.callMinSecValue, 15);
  EXPECT_TRUE(hasPlace(ts, place::kOpenSchedule));
  runPass(st);
  // Window 0-0: hour 0 only, so at 10:00 the next call reads hour 0.
  EXPECT_EQ(st.nextCall.nextCallTime, "00:15:15");
}

TEST_F(Loop, SetUpBytesInOrderWithThePause) {
  for (char kind : {'K', 'T'}) {
    TestStation fresh;
    std::vector<std::pair<std::string, double>> seen;
    fresh.link.onWrite = [&](std::string_view b) { seen.emplace_back(std::string(b), fresh.waiter.totalPaused); };
    fresh.dir.write("KVT.CNF", config(kind));
    fresh.dir.write("KVT.DAT", lines({entryLine("I1ABC   ", kDirect, "0530", "00", "23"), "fine"}));
    ASSERT_TRUE(startUp(fresh.station));
    runPass(fresh.station);
    runPass(fresh.station);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "CONO OFF\r\r");
    EXPECT_EQ(seen[1].first, "CR ON\r\r");
    EXPECT_DOUBLE_EQ(seen[1].second, 0);
    if (kind == 'K') {
      ASSERT_EQ(seen.size(), 3u);
      EXPECT_EQ(seen[2].first, "MON ON\r\r");
      EXPECT_DOUBLE_EQ(seen[2].second, kSendPauseSeconds);  // the pause came between
    } else {
      EXPECT_EQ(seen.size(), 2u);
    }
    EXPECT_TRUE(fresh.station.tnc.tncInitialised);
    EXPECT_FALSE(fresh.station.tnc.monitorOn);
  }
}

TEST_F(Loop, DirectCallFromTriggerToConnect) {
  ts.clock.setTimeOfDay(10, 4, 57);
  start(config('K'), {entryLine("I1ABCD  ", kDirect, "0500", "00", "23")});
  responder = [&](const std::string& b) {
    if (b == "MON OFF\r\r") ts.link.feed("MONITOR was ON\r");
  };
  runUntil("10:05:01");
  const Write* monOff = find("MON OFF\r\r");
  ASSERT_NE(monOff, nullptr);
  EXPECT_EQ(monOff->at, "10:05:00");
  const Write* connect = find("C I1ABCD  \r");
  ASSERT_NE(connect, nullptr);
  EXPECT_EQ(connect->at, "10:05:00");
  EXPECT_TRUE(st.call.state().callActive);
  EXPECT_TRUE(st.call.state().connectSent);
  EXPECT_EQ(st.call.step(), Step::Command);
  EXPECT_TRUE(screenShows(ts.screen, "C I1ABCD  "));
  // The BBS refuses: 03 CR, "D" CR CR, and the main screen is back.
  const size_t before = writes.size();
  ts.link.feed("*** I1ABCD Busy\r");
  passes(2);
  EXPECT_EQ(wireFrom(before).substr(0, 5), "\x03\rD\r\r");
  EXPECT_FALSE(st.call.state().callActive);
  EXPECT_TRUE(st.call.state().screenValid);
}

// A working directory that takes no writes: row 24 says so from the start,
// and the call's second passes without a call; once the directory takes
// writes again (checked once a minute) the notice goes and calls resume.
TEST_F(Loop, NoCallWhileTheDirectoryTakesNoWrites) {
  ts.clock.setTimeOfDay(10, 4, 50);
  ts.files.failCreate(kStorageProbeName, kErrPermissionDenied);
  start(config('K'), {entryLine("I1ABC   ", kDirect, "0500", "00", "23")});
  responder = [&](const std::string& b) {
    if (b == "MON OFF\r\r") ts.link.feed("MONITOR was ON\r");
  };
  passes(1);
  EXPECT_NE(ts.screen.rowTrimmed(24).find("Non posso scrivere nella directory di lavoro"), std::string::npos)
      << ts.screen.rowTrimmed(24);
  runUntil("10:05:02");
  EXPECT_EQ(find("MON OFF\r\r"), nullptr);
  EXPECT_FALSE(st.call.state().callActive);

  ts.files.heal();
  runUntil("10:06:10");
  EXPECT_TRUE(st.notices.store.empty());
  EXPECT_EQ(ts.screen.rowTrimmed(24).find("Non posso scrivere"), std::string::npos);
  runUntil("11:05:01");
  EXPECT_NE(find("MON OFF\r\r"), nullptr);
  EXPECT_FALSE(ts.dir.exists(kStorageProbeName));
}

TEST_F(Loop, CallThroughANode) {
  ts.clock.setTimeOfDay(10, 4, 59);
  start(config('K'), {entryLine("I1ABC   ", "IW2NOD  ", "0500", "00", "23")});
  responder = [&](const std::string& b) {
    if (b == "MON OFF\r\r") ts.link.feed("MONITOR was ON\r");
    if (b == "C IW2NOD  \r") ts.link.feed("*** CONNECTED to IW2NOD\r");
  };
  runUntil("10:05:01");
  const std::string w = wire();
  const size_t node = w.find("C IW2NOD  \r");
  const size_t bbs = w.find("C I1ABC   \r");
  ASSERT_NE(node, std::string::npos);
  ASSERT_NE(bbs, std::string::npos);
  EXPECT_LT(node, bbs);
  EXPECT_EQ(st.call.step(), Step::Command);
  EXPECT_TRUE(screenShows(ts.screen, " 8 "));  // the length of the node field
}

TEST_F(Loop, FailureDisconnectsCharacterWise) {
  ts.clock.setTimeOfDay(10, 4, 59);
  start(config('K'), {entryLine("I1ABC   ", kDirect, "0500", "00", "23")});
  responder = [&](const std::string& b) {
    if (b == "MON OFF\r\r") ts.link.feed("MONITOR was ON\r");
    if (b == "C I1ABC   \r") ts.link.feed("*** Failure with I1ABC\r");
  };
  runUntil("10:05:01");
  EXPECT_NE(wire().find("C I1ABC   \r\x03" "D\r"), std::string::npos);
  EXPECT_FALSE(st.call.state().callActive);
}

TEST_F(Loop, ACallEndedWithinItsSecondIsNotStartedAgain) {
  ts.clock.setTimeOfDay(10, 4, 59);
  start(config('K'), {entryLine("I1ABC   ", kDirect, "0500", "00", "23")});
  responder = [&](const std::string& b) {
    if (b == "MON OFF\r\r") {
      ts.link.feed("MONITOR was ON\r");
      // Keys the loop ignores keep it waking within the same second.
      for (int i = 0; i < 5; ++i) ts.keyboard.press(keys::ch('?'));
    }
    if (b == "C I1ABC   \r") ts.link.feed("*** Failure with I1ABC\r");
  };
  runUntil("10:05:01");
  size_t monOffs = 0;
  for (const auto& w : writes) monOffs += w.bytes == "MON OFF\r\r";
  EXPECT_EQ(monOffs, 1u);
  EXPECT_FALSE(st.call.state().callActive);
}

// A pass held up over the call second (clicks of a busy channel, a loaded
// machine) still makes the call; a long key dialogue over it does not.
TEST_F(Loop, ACallSecondBetweenTwoCloseChecksStillTriggers) {
  struct Case {
    const char* what;
    double heldUp;  // seconds the pass before the call second takes
    bool calls;
  } cases[] = {{"held up 2 s", 2.0, true}, {"held up 4.5 s", 4.5, true}, {"a dialogue of 30 s", 30.0, false}};
  for (const Case& c : cases) {
    TestStation t;
    t.clock.setTimeOfDay(10, 4, 58);
    t.dir.write("KVT.CNF", config('K'));
    t.dir.write("KVT.DAT", lines({entryLine("I1ABC   ", kDirect, "0500", "00", "23"), "fine"}));
    ASSERT_TRUE(startUp(t.station));
    runPass(t.station);  // 10:04:58 -> 10:04:59
    runPass(t.station);
    ASSERT_EQ(timeOfDayText(t.clock.now()), "10:05:00");
    t.clock.advance(-1 + c.heldUp);  // the check of 10:04:59 was the last one
    t.link.takeWritten();
    runPass(t.station);
    EXPECT_EQ(t.link.takeWritten().find("MON OFF\r\r") != std::string::npos, c.calls) << c.what;
    EXPECT_EQ(t.station.call.state().callActive, c.calls) << c.what;
  }
}

TEST_F(Loop, SilentCallTimesOutAfterMoreThan500Seconds) {
  ts.clock.setTimeOfDay(10, 4, 59);
  start(config('K'), {entryLine("I1ABC   ", kDirect, "0500", "00", "23")});
  responder = [&](const std::string& b) {
    if (b == "MON OFF\r\r") ts.link.feed("MONITOR was ON\r");
  };
  runUntil("10:05:01");
  ASSERT_TRUE(st.call.state().connectSent);
  const size_t before = writes.size();
  runUntil("10:13:20");
  runPass(st);  // the pass of 10:13:20, 500 seconds after the connect: not yet
  EXPECT_TRUE(st.call.state().callActive);
  EXPECT_EQ(writes.size(), before);
  runPass(st);
  EXPECT_FALSE(st.call.state().callActive);
  EXPECT_FALSE(st.call.state().tncReady);
  EXPECT_EQ(st.call.step(), Step::Idle);
  EXPECT_EQ(wireFrom(before), "\x03\r" "d\r" "MON ON\r\r");
  EXPECT_EQ(ts.dir.read("KVT.LOG"), "23/12/26 10:13:21 Time out  501\r\n");
  passes(1);
  EXPECT_TRUE(st.call.state().screenValid);  // the main screen is drawn again
}

TEST_F(Loop, UnansweredMonitorOffEndsLikeATimeOut) {
  ts.clock.setTimeOfDay(10, 4, 59);
  start(config('K'), {entryLine("I1ABC   ", kDirect, "0500", "00", "23")});
  runUntil("10:05:01");
  ASSERT_TRUE(st.call.state().callActive);
  ASSERT_FALSE(st.call.state().tncReady);
  const size_t before = writes.size();
  runUntil("10:13:21");
  EXPECT_TRUE(st.call.state().callActive);
  runPass(st);
  EXPECT_FALSE(st.call.state().callActive);
  EXPECT_EQ(wireFrom(before), "\x03\r" "d\r" "MON ON\r\r");
  EXPECT_EQ(ts.dir.read("KVT.LOG"), "23/12/26 10:13:21 Time out  501\r\n");
}

TEST_F(Loop, EscapeDuringACallDisconnects) {
  ts.clock.setTimeOfDay(10, 4, 59);
  start(config('K'), {entryLine("I1ABC   ", kDirect, "0500", "00", "23")});
  responder = [&](const std::string& b) {
    if (b == "MON OFF\r\r") ts.link.feed("MONITOR was ON\r");
  };
  runUntil("10:05:01");
  ASSERT_TRUE(st.call.state().tncReady);
  const size_t before = writes.size();
  const double pausedBefore = ts.waiter.totalPaused;
  ts.keyboard.press(keys::kEscape);
  runPass(st);
  EXPECT_TRUE(st.stopRequested);
  EXPECT_EQ(st.stopMessage, "");
  ASSERT_EQ(writes.size() - before, 3u);
  EXPECT_EQ(writes[before].bytes, "\x03");
  EXPECT_EQ(writes[before + 1].bytes, "D");
  EXPECT_EQ(writes[before + 2].bytes, "\r");
  EXPECT_DOUBLE_EQ(writes[before].paused, pausedBefore);
  EXPECT_DOUBLE_EQ(writes[before + 1].paused, pausedBefore + kSendPauseSeconds);
  EXPECT_TRUE(ts.dir.exists("KVT.CAN"));
  EXPECT_FALSE(ts.link.isOpen());
}

TEST_F(Loop, EscapeIdleWritesTheTrafficDumpAndSendsNothing) {
  start(config('K'), {entryLine("I1ABC   ", kDirect, "0500", "00", "23")});
  passes(2);
  TrafficRow& r1 = st.traffic.rows[1];
  r1 = {"IW2XYZ", "BEACN", 12, "UI", "10:05:00"};
  st.traffic.rows[3] = {"IK2LONGCALL", "ID", 12345, "FRMRX", "10:06:00"};  // row 2 empty: skipped
  const size_t before = writes.size();
  ts.keyboard.press(keys::kEscape);
  mainLoop(st);
  EXPECT_EQ(writes.size(), before);
  EXPECT_EQ(ts.dir.read("KVT.CAN"),
            "IW2XYZ    BEACN       12 UI   10:05:00\r\n"
            "IK2LONGCALLID        12345 FRMRX10:06:00\r\n");
  // A second run appends.
  const std::string once = ts.dir.read("KVT.CAN");
  trafficDump(st);
  EXPECT_EQ(ts.dir.read("KVT.CAN"), once + once);
}

// Ended while its port is gone (a pseudo-terminal that closed, then Escape
// or a stop signal): the port is not opened again, nothing is written to
// whatever now has that name.
TEST_F(Loop, EndingWhileThePortIsGoneNeverOpensItAgain) {
  start(config('K'), {entryLine("I1ABC   ", kDirect, "0500", "00", "23")});
  passes(2);
  ts.link.close();
  ts.clock.advance(5);  // well past the reopen interval
  const int opens = ts.link.openCount;
  const size_t before = writes.size();
  ts.keyboard.press(keys::kEscape);
  runPass(st);
  EXPECT_TRUE(st.stopRequested);
  EXPECT_EQ(ts.link.openCount, opens);
  EXPECT_EQ(writes.size(), before);
  EXPECT_FALSE(ts.link.isOpen());
  EXPECT_TRUE(ts.dir.exists("KVT.CAN"));
  // A further pass does not open it either.
  runPass(st);
  EXPECT_EQ(ts.link.openCount, opens);
}

TEST_F(Loop, ArrowKeysWrapOverTheEntries) {
  start(config('K'), {entryLine("I1AAA   ", kDirect, "0500", "00", "23"), entryLine("I1BBB   ", kDirect, "0500", "00", "23"),
                      entryLine("I1CCC   ", "IW2NOD  ", "0500", "00", "23")});
  passes(1);
  struct Step {
    Key key;
    int entry;
  } steps[] = {{keys::kDown, 3}, {keys::kDown, 2}, {keys::kUp, 3}, {keys::kUp, 1}};
  for (const auto& s : steps) {
    ts.keyboard.press(s.key);
    runPass(st);
    EXPECT_EQ(st.schedule.currentEntry, s.entry);
    EXPECT_FALSE(st.nextCall.nextCallTime.empty());  // emptied by the key, rebuilt in the same pass
  }
}

TEST_F(Loop, ArrowToAnEntryWithoutProfileStops) {
  start(config('K'), {entryLine("I1AAA   ", kDirect, "0500", "00", "23"),
                      entryLine("I1BBB   ", kDirect, "0500", "00", "23", "UNKNOWN ")});
  passes(1);
  const int waitsBefore = ts.waiter.waits;
  ts.keyboard.press(keys::kUp);
  runPass(st);
  EXPECT_TRUE(st.stopRequested);
  EXPECT_EQ(st.stopMessage, "Software non previsto!");
  EXPECT_EQ(ts.waiter.waits, waitsBefore);  // the pass ended at once
}

// Stopping for an entry without profile during a call does not leave the
// TNC connected to the BBS.
TEST_F(Loop, ArrowToAnEntryWithoutProfileDuringACallDisconnects) {
  ts.clock.setTimeOfDay(10, 4, 59);
  start(config('K'), {entryLine("I1AAA   ", kDirect, "0500", "00", "23"),
                      entryLine("I1BBB   ", kDirect, "0500", "00", "23", "UNKNOWN ")});
  responder = [&](const std::string& b) {
    if (b == "MON OFF\r\r") ts.link.feed("MONITOR was ON\r");
  };
  runUntil("10:05:01");
  ASSERT_TRUE(st.call.state().connectSent);
  const size_t before = writes.size();
  ts.keyboard.press(keys::kUp);
  runPass(st);
  EXPECT_TRUE(st.stopRequested);
  EXPECT_EQ(wireFrom(before), "\x03" "D\r");
}

TEST_F(Loop, SavedIndexChoosesTheStartEntry) {
  struct Case {
    int saved;
    int entries;
    int expected;
  } cases[] = {{0, 3, 1}, {12, 3, 1}, {2, 3, 2}, {7, 5, 1}, {11, 10, 1}, {-4, 3, 1}};
  for (const auto& c : cases) {
    TestStation fresh;
    fresh.dir.write("KVT.CNF", config('K'));
    std::vector<std::string> dat;
    dat.reserve(static_cast<size_t>(c.entries) + dat.size());
    for (int i = 0; i < c.entries; ++i) dat.push_back(entryLine("I1AA" + std::to_string(i) + "   ", kDirect, "0500", "00", "23"));
    dat.push_back("fine");
    fresh.dir.write("KVT.DAT", lines(dat));
    {
      std::unique_ptr<RecordFile> index;
      ASSERT_EQ(fresh.files.openRecords(kIndexName, index), 0);
      ControlRecord control;
      control.scheduleIndex = static_cast<int16_t>(c.saved);
      ASSERT_EQ(writeControl(*index, control), 0);
      index->close();
    }
    ASSERT_TRUE(startUp(fresh.station));
    EXPECT_EQ(fresh.station.schedule.currentEntry, c.expected) << c.saved << " of " << c.entries;
  }
}

std::vector<int> hoursFrom(int first, int last) {
  std::vector<int> out;
  for (int h = first; h <= last; ++h) out.push_back(h);
  return out;
}

// Which hours get a call, over a simulated day and a half (two days for the
// whole-day window). Each hour the clock jumps to just before the call minute
// and the loop runs through it; the TNC answers and the BBS is busy, so every
// call ends at once.
TEST_F(Loop, HourRulesOverADay) {
  struct Case {
    const char* from;
    const char* to;
    int startHour;
    int endHour;             // the last hour looked at, plus one
    std::vector<int> calls;  // hours since the start of the first day
  } cases[] = {
      {"08", "20", 7, 35, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 32, 33, 34}},
      {"08", "08", 7, 35, {8, 32}},
      {"20", "23", 19, 45, {20, 21, 22, 23, 44}},
      {"08", "20", 8, 35, {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 32, 33, 34}},  // started at 08:30
      // Started at 23:30 of the day before: every hour of two whole days, 00
      // included on both.
      {"00", "23", 23, 72, hoursFrom(24, 71)},
  };
  for (const auto& c : cases) {
    TestStation fresh;
    fresh.clock.setTimeOfDay(c.startHour, 30, 0);
    std::vector<int> fired;
    int hourOffset = 0;
    fresh.link.onWrite = [&](std::string_view b) {
      if (b == "MON OFF\r\r") {
        fired.push_back(hourOffset + fresh.clock.now().hour);
        fresh.link.feed("MONITOR was ON\r");
      }
      if (b.substr(0, 2) == "C ") fresh.link.feed("*** Busy\r");
    };
    fresh.dir.write("KVT.CNF", config('K'));
    fresh.dir.write("KVT.DAT", lines({entryLine("I1ABC   ", kDirect, "0500", c.from, c.to), "fine"}));
    ASSERT_TRUE(startUp(fresh.station));
    for (int i = 0; i < 5; ++i) runPass(fresh.station);
    for (int h = c.startHour + 1; h < c.endHour; ++h) {
      // To hh:04:55 of hour h (counting on into the next day).
      const WallTime now = fresh.clock.now();
      const int nowOffset = hourOffset + now.hour;
      const double target = (h - nowOffset) * 3600.0 + (4 * 60 + 55) - (now.minute * 60 + now.second + now.nanos / 1e9);
      fresh.clock.advance(target);
      if (fresh.clock.now().hour < now.hour) hourOffset += 24;
      for (int i = 0; i < 10; ++i) runPass(fresh.station);
      EXPECT_FALSE(fresh.station.call.state().callActive);
    }
    EXPECT_EQ(fired, c.calls) << "window " << c.from << "-" << c.to << " from " << c.startHour << ":30";
  }
}

// Bad input never crashes: each case leaves a KVT.ERR line and a message the
// operator can read; the fatal ones end start-up in order.
TEST_F(Loop, BadInputTable) {
  const std::string goodH = "HTNC=K BEEP=N MYCALL=I1ZZZZ";
  const std::string goodS = profileLine("FBB     ", ">");
  const std::string goodEntry = entryLine("I1ABC   ", kDirect, "0500", "08", "20");
  struct Case {
    const char* name;
    std::string cnf;  // empty: no file
    std::string dat;  // empty: no file (questions answered)
    int place;
    bool starts;
    std::string message;  // on screen (and the stop message when it does not start)
    std::string typed = "";  // the operator's answers, when the station asks
  } cases[] = {
      {"no KVT.CNF", "", lines({goodEntry, "x"}), place::kOpenConfig, false, "Manca file configurazione!(KVT.CNF)."},
      {"no C line", lines({goodH, goodS, "x"}), lines({goodEntry, "x"}), place::kNoPortLine, false,
       "Manca la riga C (porta seriale) in KVT.CNF!"},
      {"empty C line", lines({"C  ", goodH, goodS, "x"}), lines({goodEntry, "x"}), place::kNoPortLine, false,
       "Manca la riga C (porta seriale) in KVT.CNF!"},
      {"unreadable port", lines({"CCOM7:fast", goodH, goodS, "x"}), lines({goodEntry, "x"}), place::kBadPortAddress, false,
       "Riga C di KVT.CNF non valida (COM7:fast)"},
      {"no H line", lines({"CCOM1:", goodS, "x"}), lines({goodEntry, "x"}), place::kConfigMissingKey, true,
       "KVT.CNF: manca la riga H"},
      {"H line without MYCALL", lines({"CCOM1:", "HTNC=K BEEP=N", goodS, "x"}), lines({goodEntry, "x"}),
       place::kConfigMissingKey, true, "manca la chiave MYCALL"},
      {"H line cut after TNC", lines({"CCOM1:", "HBEEP=N MYCALL=I1ZZZZ TNC", goodS, "x"}), lines({goodEntry, "x"}),
       place::kConfigMissingKey, true, "manca la chiave TNC"},
      {"short S line", lines({"CCOM1:", goodH, "SFBB     0107", goodS, "x"}), lines({goodEntry, "x"}),
       place::kConfigBadProfile, true, "profilo 1 (FBB     ): riga corta"},
      {"S columns not digits", lines({"CCOM1:", goodH, "SFBB     01xx1420000035>01", "x"}), lines({goodEntry, "x"}),
       place::kConfigBadProfile, true, "colonne non numeriche"},
      {"S prompt length not digits", lines({"CCOM1:", goodH, "SFBB     01071420000035>>x", "x"}),
       lines({goodEntry, "x"}), place::kConfigBadProfile, true, "prompt"},
      {"short KVT.DAT line", config('K'), lines({"I1ABC           0500FBB", "x"}), place::kScheduleBadLine, true,
       "KVT.DAT, riga 1: riga corta", "I1ABC\r\r0500\rFBB\r"},
      {"minutes not digits", config('K'), lines({goodEntry, entryLine("I1XYZ   ", kDirect, "05mm", "08", "20"), "x"}),
       place::kScheduleBadLine, true, "KVT.DAT, riga 2: minuti non numerici"},
      {"hours not digits", config('K'), lines({entryLine("I1XYZ   ", kDirect, "0500", "o8", "2O"), "x"}),
       place::kScheduleBadLine, true, "ore non numeriche", "I1ABC\r\r0500\rFBB\r"},
      {"blank call sign", config('K'), lines({entryLine("        ", kDirect, "0500", "08", "20"), "x"}),
       place::kScheduleBadLine, true, "manca il nominativo", "I1ABC\r\r0500\rFBB\r"},
      {"empty schedule", config('K'), lines({"only a closing line"}), place::kScheduleEmpty, true,
       "KVT.DAT non contiene nessuna voce", "I1ABC\r\r0500\rFBB\r"},
      {"typed minutes not digits", config('K'), "", place::kTypedEntryBad, true, "Voce digitata: minuti non numerici",
       "I1ABC\r\rxx\rFBB\r"},
      {"unknown software", config('K'), lines({entryLine("I1ABC   ", kDirect, "0500", "08", "20", "WHAT    "), "x"}),
       place::kNoProfile, false, "Software non previsto!"},
  };
  for (const auto& c : cases) {
    TestStation fresh;
    if (!c.cnf.empty()) fresh.dir.write("KVT.CNF", c.cnf);
    if (!c.dat.empty()) fresh.dir.write("KVT.DAT", c.dat);
    fresh.keyboard.type(c.typed);
    const bool started = startUp(fresh.station);
    EXPECT_EQ(started, c.starts) << c.name;
    EXPECT_TRUE(hasPlace(fresh, c.place)) << c.name << "\n" << fresh.dir.read("KVT.ERR");
    if (!started) {
      EXPECT_EQ(fresh.station.stopMessage.substr(0, c.message.size()), c.message) << c.name;
      EXPECT_TRUE(screenShows(fresh.screen, c.message)) << c.name;
      continue;
    }
    for (int i = 0; i < 3; ++i) runPass(fresh.station);
    EXPECT_NE(fresh.screen.rowText(24).find(c.message), std::string::npos)
        << c.name << ": [" << fresh.screen.rowTrimmed(24) << "]";
    EXPECT_FALSE(fresh.station.stopRequested) << c.name;
  }
}

// A KVT.DAT of nothing but garbage: a KVT.ERR line for each line, the notice
// on row 24 already there when the first question is asked, then the typed
// entry is the one called.
TEST_F(Loop, GarbageScheduleAsksAfterTheNotice) {
  ts.dir.write("KVT.CNF", config('K'));
  ts.dir.write("KVT.DAT", lines({"\x01\x02\xff\xfe garbage", "hello world", "",
                                 entryLine("I1XYZ   ", kDirect, "05mm", "08", "20"),
                                 std::string(40, '\xdb'), "closing line"}));
  std::string noticeAtFirstQuestion;
  bool firstQuestionShown = false;
  ts.waiter.onWait = [&] {
    if (firstQuestionShown) return;
    firstQuestionShown = screenShows(ts.screen, "Fwd da ? ");
    noticeAtFirstQuestion = ts.screen.rowText(24);
    ts.keyboard.type("I1ABC\r\r0500\rFBB\r");
  };
  ASSERT_TRUE(startUp(st));
  EXPECT_TRUE(firstQuestionShown);
  EXPECT_NE(noticeAtFirstQuestion.find("KVT.DAT, riga 1: riga corta (e altri: vedi KVT.ERR)"), std::string::npos)
      << noticeAtFirstQuestion;
  int badLines = 0;
  for (const auto& l : errLines(ts)) badLines += l.find(" IN RIGA  260 ") != std::string::npos;
  EXPECT_EQ(badLines, 5);
  EXPECT_TRUE(hasPlace(ts, place::kScheduleEmpty));
  ASSERT_EQ(st.schedule.entryCount, 1);
  EXPECT_EQ(st.schedule.current().bbsCall, "I1ABC");
  // The notice stays on the main screen too.
  passes(3);
  EXPECT_NE(ts.screen.rowText(24).find("KVT.DAT, riga 1"), std::string::npos);
  EXPECT_EQ(st.nextCall.nextCallTime.substr(2), ":05:00");
}

// Escape at any of the four questions ends the program in order: KVT.CAN
// written, nothing sent, start-up reports the stop.
TEST_F(Loop, EscapeAtEachQuestionEndsInOrder) {
  const char* answersBefore[4] = {"", "I1ABC\r", "I1ABC\r\r", "I1ABC\r\r0500\r"};
  for (const char* typed : answersBefore) {
    TestStation fresh;
    fresh.dir.write("KVT.CNF", config('K'));
    fresh.dir.write("KVT.DAT", lines({"garbage", "closing line"}));
    fresh.keyboard.type(typed);
    fresh.keyboard.type("ab");  // half an answer, then Escape
    fresh.keyboard.press(keys::kEscape);
    fresh.keyboard.type("I1ZZZ\r\r0500\rFBB\r");  // never read
    EXPECT_FALSE(startUp(fresh.station)) << typed;
    EXPECT_TRUE(fresh.station.stopRequested);
    EXPECT_TRUE(fresh.dir.exists("KVT.CAN")) << typed;
    EXPECT_EQ(fresh.link.written(), "");
    EXPECT_EQ(fresh.keyboard.pending(), 16u) << typed;
  }
}

TEST_F(Loop, PortThatCannotBeOpenedIsRetriedEverySecond) {
  ts.link.close();
  ts.link.openError = kErrDeviceUnavailable;
  ts.link.openCount = 0;
  start(config('K'), {entryLine("I1ABC   ", kDirect, "0500", "00", "23")});
  EXPECT_EQ(ts.link.openCount, 1);
  passes(10);
  EXPECT_GE(ts.link.openCount, 10);
  EXPECT_LE(ts.link.openCount, 12);
  std::vector<std::string> portErrors;
  for (const auto& l : errLines(ts)) {
    if (l.find(" IN RIGA  120 ") != std::string::npos) portErrors.push_back(l);
  }
  EXPECT_EQ(portErrors.size(), 1u);
  EXPECT_NE(ts.screen.rowText(25).find("Porta non disponibile, riprovo"), std::string::npos);
  EXPECT_EQ(ts.link.written(), "");
  // Keys still work meanwhile.
  const int minute = st.nextCall.callMinute;
  ts.keyboard.press(keys::ch('+'));
  passes(1);
  EXPECT_EQ(st.nextCall.callMinute, minute + 1);
  // The device comes back: the set-up goes out then.
  ts.link.openError = 0;
  passes(3);
  EXPECT_TRUE(ts.link.isOpen());
  EXPECT_EQ(ts.link.written().substr(0, 10), "CONO OFF\r\r");
  EXPECT_EQ(ts.screen.rowTrimmed(25), "");
}

TEST_F(Loop, SerialReadFailureReopensAtMostOnceASecond) {
  start(config('K'), {entryLine("I1ABC   ", kDirect, "0500", "00", "23")});
  passes(2);
  ts.link.feed("half a li");
  passes(1);
  const int opens = ts.link.openCount;
  ts.link.readFails = true;
  const double t0 = ts.clock.monotonic();
  passes(20);
  const double elapsed = ts.clock.monotonic() - t0;
  EXPECT_LE(ts.link.openCount - opens, static_cast<int>(elapsed) + 1);
  EXPECT_GE(ts.link.openCount - opens, 10);
  EXPECT_GE(elapsed, 19.0);  // every pass waited: nothing spun
  int readErrors = 0;
  for (const auto& l : errLines(ts)) readErrors += l.find(" IN RIGA  820  half a li 9 ") != std::string::npos;
  EXPECT_EQ(readErrors, 1);
  const size_t beforeBack = ts.link.written().size();
  ts.link.readFails = false;
  passes(2);
  // The TNC is back: it gets its set-up again between calls.
  EXPECT_EQ(ts.link.written().substr(beforeBack), "CONO OFF\r\rCR ON\r\rMON ON\r\r");
  ts.link.feed("ne\r");
  passes(1);
  EXPECT_TRUE(st.reader.partial().empty());  // the whole line went to the monitor
  EXPECT_TRUE(ts.link.isOpen());
}

// A TNC replaced or restarted in the middle of a call (its port gone and
// opened again): once the call has timed out it gets the whole set-up, with
// the pause, before the next call, as one that comes back between calls.
TEST_F(Loop, TncGoneDuringACallEndsItAndTheNewOneGetsTheWholeSetUp) {
  for (char kind : {'K', 'T'}) {
    TestStation fresh;
    std::vector<std::pair<std::string, double>> seen;
    fresh.link.onWrite = [&](std::string_view b) {
      seen.emplace_back(std::string(b), fresh.waiter.totalPaused);
      if (b == "MON OFF\r\r") fresh.link.feed("MONITOR was ON\r");
    };
    fresh.clock.setTimeOfDay(10, 4, 58);
    fresh.dir.write("KVT.CNF", config(kind));
    fresh.dir.write("KVT.DAT", lines({entryLine("I1ABC   ", kDirect, "0500", "00", "23"), "fine"}));
    ASSERT_TRUE(startUp(fresh.station));
    Station& s = fresh.station;
    for (int i = 0; i < 5; ++i) runPass(s);
    ASSERT_TRUE(s.call.state().connectSent) << kind;
    // The TNC goes (a read fails): the call ends then, not at the time-out.
    const double goneAt = fresh.clock.monotonic();
    fresh.link.readFails = true;
    runPass(s);
    EXPECT_FALSE(fresh.link.isOpen());
    runPass(s);
    EXPECT_FALSE(s.call.state().callActive) << kind;
    EXPECT_LT(fresh.clock.monotonic() - goneAt, 3) << kind;
    EXPECT_NE(fresh.dir.read("KVT.LOG").find("Collegamento perso"), std::string::npos) << kind;
    // A new one answers a second later and gets the whole set-up at once.
    const size_t first = seen.size();
    fresh.link.readFails = false;
    for (int i = 0; i < 3; ++i) runPass(s);
    ASSERT_TRUE(fresh.link.isOpen());
    // The next call is at 11:05.
    for (int i = 0; i < 5000 && !(s.call.state().callActive && timeOfDayText(fresh.clock.now()) >= "11:05:00"); ++i)
      runPass(s);
    std::vector<std::string> after;
    double pausedAtCrOn = -1, pausedAfter = -1;
    for (size_t i = first; i < seen.size() && (after.empty() || after.back() != "MON OFF\r\r"); ++i) {
      after.push_back(seen[i].first);
      if (seen[i].first == "CR ON\r\r") pausedAtCrOn = seen[i].second;
      if (pausedAtCrOn >= 0 && seen[i].first != "CR ON\r\r" && pausedAfter < 0) pausedAfter = seen[i].second;
    }
    std::vector<std::string> expected = {"CONO OFF\r\r", "CR ON\r\r"};
    if (kind == 'K') expected.push_back("MON ON\r\r");
    expected.push_back("MON OFF\r\r");
    EXPECT_EQ(after, expected) << kind;
    EXPECT_GT(pausedAfter, pausedAtCrOn) << "the pause after CR ON, kind " << kind;
  }
}

// The device goes in the set-up's pause: the failed writes and reads of that
// outage give one KVT.ERR line, and when it is back the set-up goes out whole.
TEST_F(Loop, OutageInTheSetUpPauseIsLoggedOnceAndEnded) {
  bool tripped = false;
  responder = [&](const std::string& b) {
    if (b == "CR ON\r\r" && !tripped) {
      tripped = true;
      ts.link.readFails = true;
      ts.link.writeError = kErrDeviceIo;
    }
  };
  auto linkErrors = [&] {
    int n = 0;
    for (const auto& l : errLines(ts))
      n += l.find(" IN RIGA  820 ") != std::string::npos || l.find(" IN RIGA  830 ") != std::string::npos;
    return n;
  };
  start(config('K'), {entryLine("I1ABC   ", kDirect, "0500", "00", "23")});
  passes(5);
  ASSERT_TRUE(tripped);
  EXPECT_EQ(linkErrors(), 1) << ts.dir.read("KVT.ERR");
  EXPECT_TRUE(hasPlace(ts, place::kSerialWrite));
  const size_t before = ts.link.written().size();
  ts.link.readFails = false;
  ts.link.writeError = 0;
  passes(3);
  EXPECT_EQ(ts.link.written().substr(before), "CONO OFF\r\rCR ON\r\rMON ON\r\r");
  EXPECT_EQ(linkErrors(), 1) << ts.dir.read("KVT.ERR");
  // The outage is over: the next failure is logged again.
  ts.link.readFails = true;
  passes(2);
  EXPECT_EQ(linkErrors(), 2);
  EXPECT_TRUE(hasPlace(ts, place::kSerialRead));
}

TEST_F(Loop, StaleMonitorTextIsDroppedAtTheTrigger) {
  ts.clock.setTimeOfDay(10, 4, 58);
  start(config('T'), {entryLine("I1ABC   ", kDirect, "0500", "00", "23")});
  responder = [&](const std::string& b) {
    if (b == "MON OFF\r\r") ts.link.feed("MONITOR was ON\r");
  };
  ts.link.feed(std::string(300, 'x') + "\r");  // the monitor of kind "T" keeps its lines
  runUntil("10:05:01");
  EXPECT_NE(find("C I1ABC   \r"), nullptr);
}

TEST_F(Loop, IdleLoopWaitsForTheNextWholeSecond) {
  start(config('K'), {entryLine("I1ABC   ", kDirect, "0500", "00", "23")});
  const double t0 = ts.clock.monotonic();
  passes(60);
  EXPECT_NEAR(ts.clock.monotonic() - t0, 60.0, 1.0);
  EXPECT_EQ(ts.clock.now().nanos % 1000000000, 0);
  EXPECT_EQ(ts.waiter.waits, 60);
}

}  // namespace
}  // namespace kvt
