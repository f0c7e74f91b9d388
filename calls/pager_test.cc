
/*
 * Drives a call against a scripted BBS or hand-fed bytes, on a clock the tests advance themselves,
 * to check when an unterminated pager text is answered. Each service of the link lets the call
 * look at its partial line. The first look that matches starts the quiet period, and a later one
 * sends the page key if no byte came in between. The tests therefore service the link after every
 * feed and every clock step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calls/fbb_test_support.h"
#include "calls/call.h"
#include "app/faulty_station.h"
#include "store/message_index.h"
#include "app/test_call_station.h"

namespace kvt {
namespace {

using fbb_test::Fbb;
using transfer_test::FaultyStation;

std::vector<std::string> fortyLines() {
  std::vector<std::string> text;
  for (int i = 1; i <= 40; ++i) text.push_back("Riga " + std::to_string(i) + " del messaggio, con virgola");
  return text;
}

struct Pager : ::testing::Test {
  FaultyStation f;
  // Built on f's link, so f must stay declared before it.
  Fbb fbb{f.link};
  Pager() {
    fbb.pageLines = 20;
    f.station.config.profiles = {fbb_test::fbbProfile(true)};
  }
  // The main loop's part: service the link, and when nothing waits sleep to
  // the pager's deadline (as the one wait does), at most `limit` times.
  void run(int limit = 200) {
    // The limit counts rounds, including those that only read. Moving the clock exactly to the
    // deadline is enough, since the watch holds back only while now is below it. An infinite
    // deadline means no pager is pending.
    for (int i = 0; i < limit; ++i) {
      testing::serviceLink(f.station);
      if (f.link.hasIncoming()) continue;
      const double due = testing::callOf(f.station).pagerDeadline();
      if (std::isinf(due)) return;
      f.clock.advance(due - f.clock.monotonic());
    }
  }
};

TEST_F(Pager, AFortyLineMessageIsReadWholeAndTheCallReachesItsBye) {
  fbb.add(101, "Messaggio lungo", fortyLines());
  f.startCall();
  fbb.greet();
  run();

  EXPECT_EQ(fbb.pagerShown, 1);  // "C" took paging away for the rest
  EXPECT_EQ(fbb.commands.back(), "B");
  const std::string text = f.dir.read(messageFileName(2));
  // The line ends on both sides prove that the first line after the page break was not glued to
  // the pager's text.
  for (const std::string& l : fortyLines()) EXPECT_NE(text.find("\r\n" + l + "\r\n"), std::string::npos) << l << text;
  EXPECT_EQ(text.find("-->"), std::string::npos) << text;
  // "R 101\r" is 6 characters long, so the page key must be the very next thing sent after the
  // read command.
  EXPECT_EQ(f.link.written().find("C\r"), f.link.written().find("R 101\r") + 6);
  EXPECT_NE(f.dir.read("KVT.LOG").find("C = remove paging -->"), std::string::npos);
}

TEST_F(Pager, AnsweredOnlyAfterTheQuietPeriodAndOnlyForTheProfilesText) {
  struct Case {
    const char* name;
    const char* pagerText;  // the profile's
    const char* tail;       // what the BBS left without a line end
    bool callActive;
    bool answered;
  } cases[] = {
      {"the pager", "C = remove paging -->", fbb_test::kPagerText, true, true},
      {"no PAGER option", "", fbb_test::kPagerText, true, false},
      {"the text not at the end", "C = remove paging -->", "C = remove paging --> more", true, false},
      {"between calls", "C = remove paging -->", fbb_test::kPagerText, false, false},
  };
  for (const Case& c : cases) {
    FaultyStation s;
    SoftwareProfile p = fbb_test::fbbProfile(true);
    p.pagerText = c.pagerText;
    s.station.config.profiles = {p};
    s.startCall();
    testing::enterStep(s.station.call, Step::Reading);
    testing::records(s.station.call).callActive = c.callActive;
    s.link.feed(c.tail);
    testing::serviceLink(s.station);
    // The service before this stamped the start of the quiet period. This look falls 0.1 s short
    // of its end, and the next lands on it.
    s.clock.advance(kPagerQuietSeconds - 0.1);
    testing::serviceLink(s.station);
    EXPECT_EQ(s.link.written(), "") << c.name;  // not yet
    s.clock.advance(0.1);
    testing::serviceLink(s.station);
    EXPECT_EQ(s.link.written() == "C\r", c.answered) << c.name;
    if (c.answered) {
      EXPECT_EQ(s.station.reader.partial(), "") << c.name;
      EXPECT_TRUE(std::isinf(testing::callOf(s.station).pagerDeadline())) << c.name;
      bool shown = false;
      for (int r = 1; r <= Screen::kRows; ++r) shown |= s.screen.rowTrimmed(r) == fbb_test::kPagerText;
      EXPECT_TRUE(shown) << c.name;
    }
  }
}

TEST_F(Pager, BytesThatKeepComingStartTheQuietPeriodAgain) {
  f.startCall();
  testing::enterStep(f.station.call, Step::Reading);
  f.link.feed("C = remove paging -->");
  testing::serviceLink(f.station);
  const double first = testing::callOf(f.station).pagerDeadline();
  f.clock.advance(1.5);
  f.link.feed(" and C = remove paging -->");  // the line goes on, ending the same way
  testing::serviceLink(f.station);
  EXPECT_DOUBLE_EQ(testing::callOf(f.station).pagerDeadline(), first + 1.5);
  // Now 3.0 s after the first bytes but only 1.5 s after the last, so still no answer. The 0.5 s
  // below makes 2.0 s of quiet.
  f.clock.advance(1.5);
  testing::serviceLink(f.station);
  EXPECT_EQ(f.link.written(), "");
  f.clock.advance(0.5);
  testing::serviceLink(f.station);
  EXPECT_EQ(f.link.written(), "C\r");
}

}  // namespace
}  // namespace kvt
