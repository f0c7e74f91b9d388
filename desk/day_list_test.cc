/*
 * Drives showDayList with scripted keys and checks the screen the operator would see at each wait,
 * along with the index, text files, printer output and error log. The fixture's hook on the fake
 * waiter links it all: whenever the viewer waits, the hook stores a copy of the screen in shots
 * and presses the next key from script. The day filter is typed ahead, so shots[0] is normally the
 * first page and shots[k] the screen after k keys. An index has to be built before the viewer
 * runs, and shots must be cleared when one test runs it more than once.
 */
#include "desk/day_list.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <vector>

#include "desk/test_kit.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "store/message_index.h"

namespace kvt {
namespace {

// The 78 columns expected on row 1; the indicator for further pages sits next to them in column
// 79.
const std::string kHeading =
    " Msg# TR  Sz# - Per - @ BBS  - DA - - DATA - - ORA - -------- Titolo ---------";

class DayListTest : public ::testing::Test {
 protected:
  // The hook captures this and stays installed for the whole test. A test may replace it, as the
  // print retry does, and then script is no longer read.
  DayListTest() {
    // Each wait for a key shows what the operator sees then and gives the
    // next scripted key; with the script used up the viewer gets Escape.
    ts.waiter.onWait = [this] {
      shots.push_back(ts.screen);
      if (!script.empty()) {
        ts.keyboard.press(script.front());
        script.pop_front();
      }
    };
  }

  // The default date is the fake clock's day, so these headers also match an empty filter. The
  // text fields are filled to their stored widths.
  static MessageHeader header(int n, const std::string& date = "23/12/26") {
    MessageHeader h;
    h.type = "B ";
    h.from = "IW0ABC  ";
    h.to = "ALL     ";
    h.atBbs = "@IK0XYZ ";
    h.date = date;
    h.time = "10:05";
    h.title = fitLeft("Title " + std::to_string(n), 25);
    h.number = static_cast<float>(n);
    h.size = fitRight("1234", 6);
    return h;
  }
  // Headers 2..last, each with its text file.
  void makeIndex(int last, const std::function<MessageHeader(int)>& make = [](int n) { return header(n); }) {
    // Building again with the same last number overwrites the same records and text files, which
    // lets tests call this in a loop. With last = 1 only the control record is written.
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(ts.files.openRecords(kIndexName, index), 0);
    ControlRecord c;
    blankTextFields(c);
    c.number = static_cast<float>(last);
    ASSERT_EQ(writeControl(*index, c), 0);
    for (int n = 2; n <= last; ++n) {
      ASSERT_EQ(writeHeader(*index, n, make(n)), 0);
      ts.dir.put(messageFileName(n), "Text of " + std::to_string(n) + "\r\n");
    }
    index->close();
  }
  // Uses EXPECT where makeIndex uses ASSERT, because an ASSERT returns without a value and cannot
  // stand in a function that returns one.
  MessageHeader readBack(int n) {
    std::unique_ptr<RecordFile> index;
    EXPECT_EQ(ts.files.openRecords(kIndexName, index), 0);
    MessageHeader h;
    EXPECT_EQ(readHeader(*index, n, h), 0);
    index->close();
    return h;
  }
  // Typing the filter ahead means the prompt finds its answer without waiting, so it takes no shot
  // and no scripted key. assign drops what an earlier run left in script; shots keeps growing.
  void run(const std::string& filter, std::vector<Key> keys) {
    ts.keyboard.type(filter + "\r");
    script.assign(keys.begin(), keys.end());
    showDayList(ts.files, ts.messageBase, ts.screen, ts.keyboard, ts.waiter, ts.printer,
                ts.clock, ts.journal, ts.dayList);
  }
  // The 77 columns of a line built from header(n). The destination "@IK0XYZ" is cut to six
  // columns, so the sender follows it without a blank.
  static std::string pageLine(int n) {
    std::string key = std::to_string(n);
    key.insert(0, 5 - key.size(), ' ');
    std::string title = "Title " + std::to_string(n);
    title.resize(25, ' ');
    return key + " B   1234 ALL     @IK0XYIW0ABC  23/12/26 10:05 " + title;
  }
  // The message numbers listed on a screen, top to bottom.
  static std::vector<int> listed(const Screen& s) {
    // Rows 2 to 22 are the 21 line slots. A live line has its kind in columns 6 to 8, where a
    // killed line has asterisks, so killed messages are left out.
    std::vector<int> out;
    for (int r = 2; r <= 22; ++r) {
      const std::string text = s.rowText(r);
      if (text.substr(5, 3) == " B ") out.push_back(std::stoi(text.substr(0, 5)));
    }
    return out;
  }
  static std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int n = from; n <= to; ++n) out.push_back(n);
    return out;
  }
  std::string errors() { return ts.dir.contents("KVT.ERR"); }

  DeskKit ts;
  std::deque<Key> script;
  std::vector<Screen> shots;
};

TEST_F(DayListTest, PagesOfTwentyOneLinesWithHeadingFooterAndIndicator) {
  makeIndex(31);
  run("99", {keys::kPageDown, keys::kPageDown, keys::kPageUp, keys::kPageUp, keys::kPageDown, keys::kPageUp});
  // Six keys give seven shots: one before each key and one at the wait that ends the viewer.
  ASSERT_EQ(shots.size(), 7u);
  const Screen& first = shots[0];
  EXPECT_EQ(first.rowText(1).substr(0, 78), kHeading);
  EXPECT_EQ(first.cell(1, 1).attr, Attr::Reverse);
  // rowText counts columns from 0 while cell counts from 1, so index 78 is column 79.
  EXPECT_EQ(first.rowText(1)[78], '\x17');  // more below
  EXPECT_EQ(listed(first), range(2, 22));
  EXPECT_EQ(first.rowText(2).substr(0, 77), pageLine(2));
  EXPECT_EQ(first.cell(2, 1).attr, Attr::Bright);  // the cursor line
  EXPECT_EQ(first.cell(3, 1).attr, Attr::Normal);
  EXPECT_EQ(first.rowText(23).substr(0, 79),
            "   ESC=END       INS=PRINT       DEL=KILL     PGN-DWN      PGN-UP    \x19     \x18   ");
  EXPECT_EQ(first.cell(23, 1).attr, Attr::Reverse);

  // The first page stopped on header 22; Page Down starts one further and finds the nine headers
  // that remain.
  EXPECT_EQ(listed(shots[1]), range(23, 31));
  EXPECT_EQ(shots[1].rowText(1)[78], '\x18');  // the end reached, not the first page
  // Past the last header: an empty page, no phantom record.
  EXPECT_EQ(listed(shots[2]), std::vector<int>{});
  EXPECT_EQ(shots[2].rowTrimmed(22), "Non ci sono messaggi!");
  EXPECT_EQ(shots[2].rowText(1).substr(0, 78), kHeading);
  // Page Up goes back by the lines of the page, 21 and the deleted headers
  // passed: from the empty page to the last 21, from there to the start.
  EXPECT_EQ(listed(shots[3]), range(11, 31));
  // From 11..31 the step back would land before the start of the index, and the scan is held at
  // header 2.
  EXPECT_EQ(listed(shots[4]), range(2, 22));
  EXPECT_EQ(shots[4].rowText(1)[78], '\x17');
  // From the second page the scan stands on 31, so counting starts at 32: 32 - (9 lines + 21 + 1)
  // = 1, and the scan begins one further, at 2.
  EXPECT_EQ(listed(shots[6]), range(2, 22));
}

// Three pages of live headers: Page Up from the third shows the second as
// Page Down showed it, and from the second the first.
TEST_F(DayListTest, PageUpShowsThePageBeforeAsItWasShown) {
  // 46 headers make pages of 21, 21 and 4 lines, so the last Page Up steps start from a short page
  // and then from a full one.
  makeIndex(47);
  run("99", {keys::kPageDown, keys::kPageDown, keys::kPageUp, keys::kPageUp});
  ASSERT_EQ(shots.size(), 5u);
  EXPECT_EQ(listed(shots[1]), range(23, 43));
  EXPECT_EQ(listed(shots[2]), range(44, 47));
  // The short page left the scan on 47: 48 - (4 + 21 + 1) = 22, so the page starts at 23. From
  // there the scan stopped on 43, and 44 - (21 + 21 + 1) = 1 leads back to 2.
  EXPECT_EQ(listed(shots[3]), range(23, 43));
  EXPECT_EQ(listed(shots[4]), range(2, 22));
}

TEST_F(DayListTest, HomeAndEndWithThirtyHeaders) {
  makeIndex(31);
  run("99", {keys::kEnd, keys::kHome});
  ASSERT_EQ(shots.size(), 3u);
  // End puts the scan 21 before the last number, 31 - 21 = 10, and the page starts with the next
  // header, 11.
  EXPECT_EQ(listed(shots[1]), range(11, 31));
  EXPECT_EQ(listed(shots[2]), range(2, 22));
}

TEST_F(DayListTest, UpAndDownWrapAroundThePage) {
  makeIndex(6);  // five lines
  run("99", {keys::kUp, keys::kDown, keys::kDown, keys::kUp});
  ASSERT_EQ(shots.size(), 5u);
  // Collects every bright row instead of testing one, so a cursor line left bright after a move
  // would fail the comparison. Slot 1 is on row 2.
  auto bright = [](const Screen& s) {
    std::vector<int> rows;
    for (int r = 2; r <= 6; ++r)
      if (s.cell(r, 1).attr == Attr::Bright) rows.push_back(r);
    return rows;
  };
  EXPECT_EQ(bright(shots[0]), std::vector<int>{2});
  EXPECT_EQ(bright(shots[1]), std::vector<int>{6});  // up from the first: the last
  EXPECT_EQ(bright(shots[2]), std::vector<int>{2});  // down from the last: the first
  EXPECT_EQ(bright(shots[3]), std::vector<int>{3});
  EXPECT_EQ(bright(shots[4]), std::vector<int>{2});
}

TEST_F(DayListTest, DayFilters) {
  // Message n gets dates[n - 2], as the first header is number 2.
  const std::vector<std::string> dates = {"22/12/26", "23/12/26", "24/12/25", "01/01/27", "23/11/26", "05/12/26"};
  auto make = [&dates](int n) { return header(n, dates[static_cast<size_t>(n - 2)]); };
  struct Case {
    std::string filter;
    std::vector<int> numbers;
  };
  // An empty filter compares month and day as text, "mmdd", with today's "1223": 24/12/25 gives
  // "1224" and is listed, 01/01/27 gives "0101" and is not. A two-digit filter looks at the day
  // alone, whatever the month.
  const Case cases[] = {
      {"", {3, 4}},  // today (12/23) and later days of any year
      {"99", {2, 3, 4, 5, 6, 7}},
      {"23", {3, 6}},
      {"05", {7}},
      {"5", {}},  // a one-digit day selects nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    makeIndex(7, make);
    shots.clear();
    run(c.filter, {});
    // Without scripted keys the viewer waits once, on its first page.
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(listed(shots[0]), c.numbers);
  }
}

TEST_F(DayListTest, NothingMatchingLeavesTheScreenAndIgnoresLineKeys) {
  makeIndex(4);
  run("07", {keys::kEnter, keys::kDelete, keys::kInsert, keys::kDown});
  ASSERT_EQ(shots.size(), 5u);
  // With no match on the first scan the screen is not cleared, so the prompt and its answer are
  // still on row 1. After a page turn an empty page is cleared first.
  const Screen& s = shots[0];
  EXPECT_EQ(s.rowText(1).substr(0, 49), "Lista giorno (Enter=giorno corrente,99=tutti)? 07");
  EXPECT_EQ(s.rowTrimmed(22), "Non ci sono messaggi!");
  EXPECT_EQ(s.rowText(23).substr(0, 10), "   ESC=END");
  // With no lines on the page, Enter, Delete, Insert and Down do nothing, and row 22 stays the
  // same through all five shots.
  for (const Screen& later : shots) EXPECT_EQ(later.rowText(22), s.rowText(22));
  EXPECT_TRUE(ts.dir.exists("MSG2.DAT"));
  EXPECT_TRUE(ts.printer.printed.empty());
}

TEST_F(DayListTest, NoMessageEverNumberedReturnsAfterThePrompt) {
  // The control number 1 means that no message exists: the viewer returns before its first wait,
  // so the scripted Enter is never pressed.
  makeIndex(1);
  run("", {keys::kEnter});
  EXPECT_TRUE(shots.empty());
  EXPECT_EQ(ts.keyboard.pending(), 0u);
}

TEST_F(DayListTest, DeleteMarksTheHeaderAndRemovesTheFile) {
  makeIndex(5);
  run("99", {keys::kDown, keys::kDelete, keys::kHome});
  ASSERT_EQ(shots.size(), 4u);
  // After the kill the page is drawn again without a new scan. The line keeps its row, with its
  // number and 60 asterisks in place of the rest.
  EXPECT_EQ(shots[2].rowTrimmed(3), "    3" + std::string(60, '*'));
  EXPECT_EQ(listed(shots[2]), (std::vector<int>{2, 4, 5}));
  EXPECT_TRUE(isDeleted(readBack(3)));
  // The header is read back, marked and written again, so the other fields survive the kill.
  EXPECT_EQ(readBack(3).title, header(3).title);
  EXPECT_FALSE(ts.dir.exists("MSG3.DAT"));
  EXPECT_TRUE(ts.dir.exists("MSG2.DAT"));
  EXPECT_GT(ts.waiter.totalPaused, 0);
  // A later scan passes the deleted header by.
  EXPECT_EQ(listed(shots[3]), (std::vector<int>{2, 4, 5}));
  // The new scan closes the gap: message 4 moves up to the row where 3 was.
  EXPECT_EQ(shots[3].rowText(3).substr(0, 77), pageLine(4));
}

// A header whose number field names another message (a damaged index): read
// and Del go by the record the line came from, so the other message's text
// stays.
TEST_F(DayListTest, ADamagedNumberFieldNeverReachesAnotherMessagesText) {
  makeIndex(4, [](int n) {
    MessageHeader h = header(n);
    // Records 3 and 4 now both claim number 4. The page shows 4 twice, and only the record behind
    // each line tells them apart.
    if (n == 3) h.number = 4.0f;
    return h;
  });
  run("99", {keys::kDown, keys::kEnter, keys::kEscape, keys::kDelete, keys::kEscape});
  bool shownOwnText = false;
  // Searches all the shots, since what matters is that record 3's own text was on screen at some
  // wait.
  for (const Screen& shot : shots) shownOwnText = shownOwnText || shot.rowTrimmed(1) == "Text of 3";
  EXPECT_TRUE(shownOwnText);
  EXPECT_TRUE(isDeleted(readBack(3)));
  EXPECT_FALSE(ts.dir.exists("MSG3.DAT"));
  EXPECT_EQ(ts.dir.contents("MSG4.DAT"), "Text of 4\r\n");
  EXPECT_FALSE(isDeleted(readBack(4)));
}

// What the operator sees during the short pause that ends a kill.
class PauseShots : public Waiter {
 public:
  // Keeps references to both: the waiter and the screen have to outlive this object, and each shot
  // copies the screen as it is at that moment.
  PauseShots(FakeWaiter& inner, const Screen& screen) : inner_(inner), screen_(screen) {}
  // Waits are passed on to the fake waiter, so the fixture's hook still runs and supplies the
  // keys.
  bool waitUntil(double deadline, bool watchLink) override { return inner_.waitUntil(deadline, watchLink); }
  void pause(double seconds) override {
    shots.push_back(screen_);
    inner_.pause(seconds);
  }
  std::vector<Screen> shots;

 private:
  FakeWaiter& inner_;
  const Screen& screen_;
};

TEST_F(DayListTest, KillSaysDoneWithTheKeyOnACleanScreen) {
  makeIndex(4);
  // Message 3 has a header but no text file, which gives one kill of each kind: with and without
  // the error notice.
  ts.dir.remove("MSG3.DAT");
  PauseShots waiter(ts.waiter, ts.screen);
  ts.keyboard.type("99\r");
  // The 'x' answers the wait after "non trovato". The first kill finds its file and needs no such
  // key.
  script = {keys::kDelete, keys::kDown, keys::kDelete, keys::ch('x')};
  // Called directly because run always passes the fixture's own waiter.
  showDayList(ts.files, ts.messageBase, ts.screen, ts.keyboard, waiter, ts.printer, ts.clock, ts.journal, ts.dayList);
  ASSERT_EQ(waiter.shots.size(), 2u);
  const Screen& done = waiter.shots[0];
  EXPECT_EQ(done.rowTrimmed(1), "*** Fatto!    2");
  // Nothing of the page may show through: the kill clears the screen before it writes.
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(done.rowTrimmed(r), "") << "row " << r;
  const Screen& missing = waiter.shots[1];
  EXPECT_EQ(missing.rowTrimmed(1), "** Messaggio non trovato    3");
  EXPECT_EQ(missing.rowTrimmed(2), "*** Fatto!    3");
  EXPECT_EQ(missing.rowTrimmed(3), "");
  EXPECT_TRUE(isDeleted(readBack(2)));
  // A missing text does not stop the kill; the header is marked before the file is removed.
  EXPECT_TRUE(isDeleted(readBack(3)));
  EXPECT_FALSE(isDeleted(readBack(4)));
}

TEST_F(DayListTest, MissingMessageFiles) {
  makeIndex(3);
  ts.dir.remove("MSG2.DAT");
  // Read, then print (retried once, then left with Escape), then kill.
  run("99", {keys::kEnter, keys::ch('x'), keys::kInsert, keys::ch('x'), keys::kEscape, keys::kDelete, keys::ch('x')});
  ASSERT_EQ(shots.size(), 8u);
  EXPECT_EQ(shots[1].rowTrimmed(1), "** Messaggio non trovato!");
  EXPECT_EQ(listed(shots[2]), (std::vector<int>{2, 3}));  // the page again
  // Printing does not clear the page, so its notice lands among the lines already there; the check
  // accepts it on any of these rows.
  const std::string printScreen = shots[3].rowText(2) + shots[3].rowText(3) + shots[4].rowText(3);
  EXPECT_NE(printScreen.find("** Messaggio non trovato"), std::string::npos);
  EXPECT_EQ(shots[6].rowTrimmed(1), "** Messaggio non trovato    2");
  EXPECT_TRUE(isDeleted(readBack(2)));
  EXPECT_TRUE(ts.printer.printed.empty());
  const std::string log = errors();
  EXPECT_NE(log.find("IN RIGA  3280 "), std::string::npos);
  EXPECT_NE(log.find("IN RIGA  3430 "), std::string::npos);
  // The second search starts behind the first hit: each of the two attempts to print must log its
  // own error.
  EXPECT_NE(log.find("IN RIGA  3430 ", log.find("IN RIGA  3430 ") + 1), std::string::npos);  // retried
  EXPECT_NE(log.find("IN RIGA  3940 "), std::string::npos);
}

TEST_F(DayListTest, PrintRetryFindsTheFileOnceItIsBack) {
  makeIndex(2);
  const std::string text = ts.dir.contents("MSG2.DAT");
  ts.dir.remove("MSG2.DAT");
  // Replaces the fixture's hook. The first wait is on the page, the second follows the notice
  // about the missing file; later waits press nothing.
  ts.waiter.onWait = [this, text] {
    shots.push_back(ts.screen);
    if (shots.size() == 1) ts.keyboard.press(keys::kInsert);
    if (shots.size() == 2) {
      ts.dir.put("MSG2.DAT", text);  // the operator puts the file back
      // Any key but Escape makes the print try again, and this time the file is there.
      ts.keyboard.press(keys::ch(' '));
    }
  };
  run("99", {});
  EXPECT_EQ(ts.printer.printed, "Text of 2\r\n");
}

TEST_F(DayListTest, UnopenableIndexSaysSoAndReadsALine) {
  ts.files.failOpenRecords(kIndexName, kErrPermissionDenied);
  ts.keyboard.type("\r");
  // After the notice the viewer reads a whole line before it returns; without this second line
  // that prompt would be left unanswered.
  ts.keyboard.type("anything\r");
  showDayList(ts.files, ts.messageBase, ts.screen, ts.keyboard, ts.waiter, ts.printer,
              ts.clock, ts.journal, ts.dayList);
  // Both typed lines were consumed: the day filter and the one after the notice.
  EXPECT_EQ(ts.keyboard.pending(), 0u);
  EXPECT_NE(ts.screen.rowTrimmed(2).find("** Messaggio non trovato"), std::string::npos);
  EXPECT_NE(errors().find("IN RIGA  4040 "), std::string::npos);
}

TEST_F(DayListTest, ReadingPausesEveryTwentyTwoLines) {
  struct Case {
    int startCount;  // the reading line count before this read
    int lines;
    std::vector<int> pausesAfter;  // line numbers shown last at each pause
  };
  const Case cases[] = {
      {1, 22, {}},
      {1, 23, {22}},
      {0, 23, {}},  // the first read after start-up counts from 0
      {0, 24, {23}},
      {1, 50, {22, 44}},
      {1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.startCount) + " " + std::to_string(c.lines));
    makeIndex(2);
    std::string text;
    for (int i = 1; i <= c.lines; ++i) text += "line " + std::to_string(i) + "\r\n";
    ts.dir.put("MSG2.DAT", text);
    // The count outlives a single read, so each case sets its own starting value.
    ts.dayList.readingLineCount = c.startCount;
    shots.clear();
    std::vector<Key> keys{keys::kEnter};
    // One key for each pause and one for the wait at the end of the text.
    keys.insert(keys.end(), c.pausesAfter.size() + 1, keys::ch(' '));
    run("99", keys);
    // The page, each pause, the final key, the page again.
    ASSERT_EQ(shots.size(), c.pausesAfter.size() + 3);
    // Longer texts scroll, so the newest line is found by looking for the lowest row that is not
    // empty.
    auto lastShown = [](const Screen& s) {
      for (int r = 25; r >= 1; --r)
        if (!s.rowTrimmed(r).empty()) return s.rowTrimmed(r);
      return std::string();
    };
    for (size_t i = 0; i < c.pausesAfter.size(); ++i)
      EXPECT_EQ(lastShown(shots[i + 1]), "line " + std::to_string(c.pausesAfter[i]));
    EXPECT_EQ(lastShown(shots[c.pausesAfter.size() + 1]), "line " + std::to_string(c.lines));
    // Every read that reaches its end leaves 1, so later reads pause after 22 lines.
    EXPECT_EQ(ts.dayList.readingLineCount, 1);
    EXPECT_EQ(listed(shots.back()), std::vector<int>{2});
  }
}

TEST_F(DayListTest, EscapeAtAReadingPauseEndsTheRead) {
  makeIndex(2);
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\r\n";
  ts.dir.put("MSG2.DAT", text);
  ts.dayList.readingLineCount = 1;
  run("99", {keys::kEnter, keys::kEscape});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(listed(shots[2]), std::vector<int>{2});
  // The count is reset before the key is looked at, so leaving early gives the same start for the
  // next read.
  EXPECT_EQ(ts.dayList.readingLineCount, 1);
}

TEST_F(DayListTest, PrinterFormFeedBeforeTheFiftySeventhLine) {
  makeIndex(3);
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\r\n";
  ts.dir.put("MSG2.DAT", text);
  ts.dir.put("MSG3.DAT", "next 1\r\nnext 2\r\n");
  run("99", {keys::kInsert, keys::kDown, keys::kInsert});
  std::string expected;
  for (int i = 1; i <= 100; ++i) {
    if (i == 57) expected += "\x0c\r\n";
    expected += "line " + std::to_string(i) + "\r\n";
  }
  // The next message goes on on the same page.
  expected += "next 1\r\nnext 2\r\n";
  EXPECT_EQ(ts.printer.printed, expected);
  EXPECT_EQ(ts.dayList.printerLineCount, 46);
}

TEST_F(DayListTest, PrinterFailureStopsThePrint) {
  makeIndex(2);
  ts.dir.put("MSG2.DAT", "a\r\nb\r\nc\r\n");
  ts.printer.error = kErrPrinterOutOfPaper;
  run("99", {keys::kInsert});
  // A line counts only once it has been written, and the first one already failed.
  EXPECT_EQ(ts.dayList.printerLineCount, 0);
  const std::string log = errors();
  EXPECT_NE(log.find("ERRORE  27  IN RIGA  3440 "), std::string::npos);
  // The first CR LF is also the end of the log, so there is exactly one entry although the text
  // has three lines.
  EXPECT_EQ(log.find("\r\n"), log.size() - 2);  // one line, not one per line of text
}

TEST_F(DayListTest, EscapeEndsTheViewer) {
  makeIndex(3);
  run("99", {keys::kEscape});
  EXPECT_EQ(shots.size(), 1u);
}

TEST_F(DayListTest, GarbageLastNumberDoesNotRunAway) {
  makeIndex(3);
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(ts.files.openRecords(kIndexName, index), 0);
  ControlRecord c;
  // The record is read first and only its number changed, so the rest of the control record stays
  // valid.
  ASSERT_EQ(readControl(*index, c), 0);
  // NaN compares false with everything, so a limit made of < and > alone would not catch it.
  c.number = std::numeric_limits<float>::quiet_NaN();
  ASSERT_EQ(writeControl(*index, c), 0);
  index->close();
  run("99", {});
  // The records the file holds are the truth: its two headers are listed,
  // and nothing past them.
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(listed(shots[0]), range(2, 3));
}

TEST_F(DayListTest, ALastNumberPastTheEndOfTheFileListsOnlyWhatItHolds) {
  makeIndex(3);
  std::unique_ptr<RecordFile> index;
  ASSERT_EQ(ts.files.openRecords(kIndexName, index), 0);
  ControlRecord c;
  ASSERT_EQ(readControl(*index, c), 0);
  // Far more than the two headers on file. A scan that believed it would go on reading past the
  // end of the index.
  c.number = 5000;
  ASSERT_EQ(writeControl(*index, c), 0);
  index->close();
  run("99", {});
  ASSERT_EQ(shots.size(), 1u);
  // The smaller limit wins: the list ends with the last record the file holds.
  EXPECT_EQ(listed(shots[0]), range(2, 3));
}

}  // namespace
}  // namespace kvt
