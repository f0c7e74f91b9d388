// The radio path's self-check, whole calls on the fake clock and link: a
// TNC that stops answering is reopened and set up again; three silent calls
// in a row put up a notice until a call gets an answer.
#include "app/radio_check.h"

#include <gtest/gtest.h>

#include <string>

#include "app/main_loop.h"
#include "app/startup.h"
#include "core/test_files.h"
#include "app/test_station.h"
#include "core/text.h"

namespace kvt {
namespace {

size_t countOf(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// How the scripted TNC behaves at a call.
enum class Tnc { Dead, AnswersMonOnly, AnswersBusy, ConnectsThenSilent };

struct RadioPath : ::testing::Test {
  void SetUp() override {
    ts.dir.write("KVT.CNF", lines({"CCOM1:9600,N,8,1", "HTNC=K BEEP=N MYCALL=I1ZZZZ", profileLine("FBB     ", ">"), "fine"}));
    ts.dir.write("KVT.DAT", lines({"I1ABC           0500FBB     0023", "fine"}));
    ts.clock.setTimeOfDay(9, 0, 0);
    ts.link.onWrite = [&](std::string_view bytes) {
      if (bytes.find("MON OFF") != std::string_view::npos && tnc != Tnc::Dead) ts.link.feed("MONITOR was ON\r");
      if (bytes.rfind("C I1ABC", 0) == 0 && tnc == Tnc::AnswersBusy) ts.link.feed("*** Busy from I1ABC\r");
      if (bytes.rfind("C I1ABC", 0) == 0 && tnc == Tnc::ConnectsThenSilent) ts.link.feed("*** CONNECTED to I1ABC\r");
    };
    ASSERT_TRUE(startUp(ts.station)) << ts.station.stopMessage;
    for (int i = 0; i < 3; ++i) runPass(ts.station);
  }
  // The call of the given hour, from just before its minute to a few passes
  // after its end.
  void call(int hour, Tnc behaviour) {
    tnc = behaviour;
    ts.clock.setTimeOfDay(hour, 4, 55);
    Station& st = ts.station;
    int pass = 0;
    // A call begins with "MON OFF" (one answered at once may end in the
    // same pass).
    const size_t calls = countOf(ts.link.written(), "MON OFF");
    for (; pass < 30 && countOf(ts.link.written(), "MON OFF") == calls; ++pass) runPass(st);
    ASSERT_GT(countOf(ts.link.written(), "MON OFF"), calls) << "no call at " << hour;
    for (; pass < 1000 && st.call.state().callActive; ++pass) runPass(st);
    ASSERT_FALSE(st.call.state().callActive) << "the call at " << hour << " did not end";
    for (int i = 0; i < 5; ++i) runPass(st);
  }
  std::string errors() const { return ts.dir.exists("KVT.ERR") ? ts.dir.read("KVT.ERR") : ""; }
  std::string row24() const { return ts.screen.rowText(24); }

  TestStation ts;
  Tnc tnc = Tnc::AnswersBusy;
};

TEST_F(RadioPath, ADeadTncIsReopenedAndSetUpAfterEachCallAndNoticedFromTheThird) {
  const std::string setUp = "CONO OFF\r\rCR ON\r\rMON ON\r\r";
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("silent call " + std::to_string(n));
    const int opens = ts.link.openCount;
    ts.link.takeWritten();
    call(9 + n, Tnc::Dead);
    EXPECT_EQ(countOf(errors(), " 840 "), static_cast<size_t>(n)) << errors();
    EXPECT_EQ(ts.link.openCount, opens + 1) << "reopened once";
    EXPECT_TRUE(ts.link.isOpen());
    const std::string out = ts.link.written();
    EXPECT_NE(out.find(setUp, out.find("MON OFF")), std::string::npos) << "set-up after the reopen: " << out;
    EXPECT_EQ(row24().find("Nessuna risposta dal TNC") != std::string::npos, n >= 3) << row24();
  }
  EXPECT_NE(row24().find("Nessuna risposta dal TNC in 3 chiamate di fila"), std::string::npos);
  EXPECT_EQ(countOf(errors(), " 850 "), 0u);

  // A call that gets an answer takes the notice down and opens nothing.
  const int opens = ts.link.openCount;
  call(13, Tnc::AnswersBusy);
  EXPECT_EQ(ts.station.loop.silentCalls, 0);
  EXPECT_EQ(row24().find("Nessuna risposta"), std::string::npos) << row24();
  EXPECT_EQ(ts.link.openCount, opens);
  EXPECT_EQ(countOf(errors(), " 840 "), 3u);
}

TEST_F(RadioPath, EachKindOfCallAsTheCheckSeesIt) {
  struct Case {
    Tnc tnc;
    const char* place;  // the KVT.ERR place, "" for none
    int reopens;
  };
  for (const Case& c : {Case{Tnc::Dead, " 840 ", 1}, Case{Tnc::AnswersMonOnly, " 850 ", 1},
                        Case{Tnc::ConnectsThenSilent, "", 0}, Case{Tnc::AnswersBusy, "", 0}}) {
    SCOPED_TRACE(static_cast<int>(c.tnc));
    const std::string before = errors();
    const int opens = ts.link.openCount;
    call(10, c.tnc);
    const std::string added = errors().substr(before.size());
    if (*c.place) {
      EXPECT_EQ(countOf(added, "\r\n"), 1u) << "one KVT.ERR line: " << added;
      EXPECT_NE(added.find(c.place), std::string::npos) << added;
      EXPECT_NE(added.find(" 24 "), std::string::npos) << "device time-out: " << added;
    } else {
      EXPECT_EQ(added, "");
    }
    EXPECT_EQ(ts.link.openCount, opens + c.reopens);
    // The next day, the same hour.
    ts.clock.advance(86400);
  }
}

}  // namespace
}  // namespace kvt
