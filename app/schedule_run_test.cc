// The whole schedule run by the main loop on fakes: which entry is called
// when, with which queue, what the next-call line says, and the "+"/"-" and
// arrow keys, with CALLS=ALL and without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/startup.h"
#include "core/test_files.h"
#include "app/test_station.h"
#include "platform/keyboard.h"

namespace kvt {
namespace {

std::string entryLine(const std::string& call8, const std::string& node8, const std::string& minSec,
                      const std::string& from, const std::string& to) {
  return call8 + node8 + minSec + "FBB     " + from + to;
}

const std::string kDirect = "        ";

std::string config(const std::string& calls) {
  return lines({"CCOM1:9600,N,8,1", "HTNC=K BEEP=N MYCALL=I1ZZZZ " + calls, profileLine("FBB     ", ">"), "fine"});
}

// One connect command as the TNC saw it.
struct Connect {
  std::string at;    // hh:mm:ss
  std::string call;  // what followed "C "
  int entry;         // the current entry then
  int firstQueued;   // the first message number of the loaded queue, 0 = none
  bool operator==(const Connect&) const = default;
};

void PrintTo(const Connect& c, std::ostream* os) {
  *os << c.at << " C " << c.call << " entry " << c.entry << " queue " << c.firstQueued;
}

class ScheduleRun : public ::testing::Test {
 protected:
  void start(const std::string& calls, const std::vector<std::string>& dat) {
    ts.dir.write("KVT.CNF", config(calls));
    std::vector<std::string> withClosing = dat;
    withClosing.push_back("fine");
    ts.dir.write("KVT.DAT", lines(withClosing));
    ts.link.onWrite = [this](std::string_view bytes) {
      const std::string b(bytes);
      if (b == "MON OFF\r\r") ts.link.feed("MONITOR was ON\r");
      if (b.rfind("C ", 0) == 0) {
        const std::string call = b.substr(2, b.find('\r') - 2);
        const int first = st.pending.pendingLoadIndex > 0 ? st.pending.pendingNumbers[1] : 0;
        connects.push_back({timeOfDayText(ts.clock.now()), call, st.schedule.currentEntry, first});
        const std::string answer = answerFor(call);
        if (!answer.empty()) ts.link.feed(answer + "\r");
      }
    };
    ASSERT_TRUE(startUp(st)) << st.stopMessage;
  }
  // What the TNC says to a connect: busy, or nothing for the calls in
  // silentCalls (the call then waits for its time-out).
  std::string answerFor(const std::string& call) {
    for (const std::string& silent : silentCalls) {
      if (call.rfind(silent, 0) == 0) return "";
    }
    return "*** Busy from " + call;
  }
  // One pass a wall second until hh:mm:ss (the loop's own wait moves the
  // fake clock to the next whole second).
  void runUntil(const std::string& hhmmss) {
    for (int i = 0; i < 40000 && timeOfDayText(ts.clock.now()) != hhmmss && !st.stopRequested; ++i) runPass(st);
  }
  std::string row22() const { return ts.screen.rowText(22); }
  std::string log() const { return ts.dir.read("KVT.LOG"); }

  TestStation ts;
  Station& st = ts.station;
  std::vector<Connect> connects;
  std::vector<std::string> silentCalls;
};

TEST_F(ScheduleRun, OneEntryLineNamesTheNextCallNotAnHourAlreadyPast) {
  ts.clock.setTimeOfDay(8, 30, 0);
  start("", {entryLine("I1AAA   ", kDirect, "0000", "00", "23")});
  runUntil("08:30:02");
  EXPECT_NE(row22().find(" Mi colleghero' con 1 I1AAA    (FBB     )             alle 09:00:00"), std::string::npos)
      << row22();
  runUntil("09:00:02");
  EXPECT_EQ(connects, (std::vector<Connect>{{"09:00:00", "I1AAA   ", 1, 0}}));
  EXPECT_NE(row22().find("alle 10:00:00"), std::string::npos) << row22();
}

TEST_F(ScheduleRun, OneEntryCallsOnlyTheSelectedEntry) {
  ts.clock.setTimeOfDay(9, 50, 0);
  start("CALLS=ONE", {entryLine("I1AAA   ", kDirect, "0500", "00", "23"), entryLine("I1BBB   ", kDirect, "1000", "00", "23")});
  runUntil("11:00:00");
  EXPECT_EQ(connects, (std::vector<Connect>{{"10:05:00", "I1AAA   ", 1, 0}}));
}

// Three entries over three hours: each at its own minute in its own window,
// with its own queue; entries 1 and 2 at the same minute in hour 10.
TEST_F(ScheduleRun, AllEntriesEachInItsWindowWithItsOwnQueue) {
  ts.clock.setTimeOfDay(8, 50, 0);
  ts.dir.write("MFI1AAA", lines({" 11 "}));
  ts.dir.write("MFI1BBB", lines({" 22 "}));
  ts.dir.write("MFI1CCC", lines({" 33 "}));
  start("CALLS=ALL", {entryLine("I1AAA   ", kDirect, "0500", "09", "11"),
                      entryLine("I1BBB   ", "IW2NOD  ", "0500", "10", "12"),
                      entryLine("I1CCC   ", kDirect, "4030", "08", "10")});
  runUntil("08:50:02");
  // Entry 3's 08:40:30 has passed: entry 1 at 09:05 comes first.
  EXPECT_NE(row22().find(" Mi colleghero' con 1 I1AAA    (FBB     )             alle 09:05:00"), std::string::npos)
      << row22();
  runUntil("09:06:00");
  EXPECT_NE(row22().find("con 3 I1CCC    (FBB     )             alle 09:40:30"), std::string::npos) << row22();
  runUntil("10:05:30");
  EXPECT_NE(row22().find("con 2 I1BBB    (FBB     ) Via IW2NOD  alle 11:05:00"), std::string::npos) << row22();
  runUntil("12:00:00");
  const std::vector<Connect> expected = {
      {"09:05:00", "I1AAA   ", 1, 11}, {"09:40:30", "I1CCC   ", 3, 33},
      {"10:05:00", "I1AAA   ", 1, 11}, {"10:05:01", "IW2NOD  ", 2, 22},  // the same minute: next in entry order
      {"11:05:00", "IW2NOD  ", 2, 22},
  };
  EXPECT_EQ(connects, expected);
  // Between calls the selected entry is the current one again.
  EXPECT_EQ(st.schedule.currentEntry, 1);
  EXPECT_EQ(st.pending.pendingNumbers[1], 11);
  EXPECT_EQ(log().find("Chiamata saltata"), std::string::npos) << log();
}

TEST_F(ScheduleRun, AllEntriesCallsDueDuringACallFollowItOrArePassedOverOnce) {
  ts.clock.setTimeOfDay(9, 59, 0);
  // Entry 1's call and entry 2's go unanswered: each holds the line until
  // its time-out, 500 seconds after the connect.
  silentCalls = {"I1AAA", "I1BBB"};
  start("CALLS=ALL", {entryLine("I1AAA   ", kDirect, "0000", "10", "11"), entryLine("I1BBB   ", kDirect, "5500", "10", "11"),
                      entryLine("I1CCC   ", kDirect, "0500", "10", "12"), entryLine("I1DDD   ", kDirect, "5800", "10", "12")});
  runUntil("11:30:00");
  const std::vector<Connect> expected = {
      {"10:00:00", "I1AAA   ", 1, 0},
      {"10:08:22", "I1CCC   ", 3, 0},  // due 10:05, made once the time-out freed the line
      {"10:55:00", "I1BBB   ", 2, 0},
      // 10:58 for entry 4 waits for the time-out of 11:03:21: its hour is over.
      {"11:05:00", "I1CCC   ", 3, 0},
  };
  EXPECT_EQ(connects, expected);
  const std::string text = log();
  const std::string passed = "Chiamata saltata: voce 4 I1DDD    delle 10:58:00";
  EXPECT_NE(text.find(passed), std::string::npos) << text;
  EXPECT_EQ(text.find(passed), text.rfind(passed)) << "logged once";
  runUntil("11:59:00");
  EXPECT_EQ(connects.back(), (Connect{"11:58:00", "I1DDD   ", 4, 0}));
}

TEST_F(ScheduleRun, AllEntriesPlusMovesTheSelectedEntrysMinuteAndTheLineFollows) {
  ts.clock.setTimeOfDay(10, 0, 0);
  start("CALLS=ALL", {entryLine("I1AAA   ", kDirect, "2000", "00", "23"), entryLine("I1BBB   ", kDirect, "1000", "00", "23")});
  runUntil("10:00:02");
  EXPECT_NE(row22().find("con 2 I1BBB    (FBB     )             alle 10:10:00"), std::string::npos) << row22();
  // Entry 1 is selected: "-" eleven times brings it to 10:09, before entry 2.
  for (int i = 0; i < 11; ++i) {
    ts.keyboard.press(keys::ch('-'));
    runPass(st);
  }
  EXPECT_NE(row22().find("con 1 I1AAA    (FBB     )             alle 10:09:00"), std::string::npos) << row22();
  // The arrow selects entry 2; "+" moves its minute to 11, and entry 1
  // stays the next.
  ts.keyboard.press(keys::kUp);
  runPass(st);
  ts.keyboard.press(keys::ch('+'));
  runPass(st);
  EXPECT_NE(row22().find("con 1 I1AAA    (FBB     )             alle 10:09:00"), std::string::npos) << row22();
  runUntil("10:12:00");
  EXPECT_EQ(connects, (std::vector<Connect>{{"10:09:00", "I1AAA   ", 1, 0}, {"10:11:00", "I1BBB   ", 2, 0}}));
  EXPECT_EQ(st.schedule.currentEntry, 2);  // the selection, again after the calls
}

TEST_F(ScheduleRun, AllEntriesArrowDuringACallKeepsTheCallsEntry) {
  ts.clock.setTimeOfDay(10, 4, 58);
  silentCalls = {"I1BBB"};
  ts.dir.write("MFI1BBB", lines({" 7 "}));
  start("CALLS=ALL", {entryLine("I1AAA   ", kDirect, "3000", "00", "23"), entryLine("I1BBB   ", kDirect, "0500", "00", "23")});
  runUntil("10:05:02");
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(st.schedule.currentEntry, 2);
  ts.keyboard.press(keys::kDown);  // the selection: 1 to 2 (wrapping), then back to 1
  runPass(st);
  ts.keyboard.press(keys::kDown);
  runPass(st);
  EXPECT_EQ(st.schedule.currentEntry, 2) << "the call keeps its entry";
  EXPECT_EQ(st.pending.pendingNumbers[1], 7);
  EXPECT_EQ(st.loop.selectedEntry, 1);
  runUntil("10:14:00");  // the time-out ended the call
  EXPECT_EQ(st.schedule.currentEntry, 1);
}

TEST_F(ScheduleRun, AllEntriesNeedAProfileEachAtStartUp) {
  ts.dir.write("KVT.CNF", config("CALLS=ALL"));
  ts.dir.write("KVT.DAT", lines({entryLine("I1AAA   ", kDirect, "0500", "00", "23"),
                                 "I1BBB           0500NOSUCH  0023", "fine"}));
  EXPECT_FALSE(startUp(st));
  EXPECT_EQ(st.stopMessage, "Software non previsto!");
}

}  // namespace
}  // namespace kvt
