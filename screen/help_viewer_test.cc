#include "screen/help_viewer.h"

#include <gtest/gtest.h>

#include <optional>

#include "screen/test_kit.h"
#include "screen/test_rows.h"

namespace kvt {
namespace {

// Ends in a blank, which rowTrimmed() drops: hence the size() - 1 where a single row is compared.
const std::string kPrompt = "RETURN breve aiuto,lettera per aiuto (I,L,E,M,+,-,F(reccie)) ";

class HelpTest : public ::testing::Test {
 protected:
  HelpTest() {
    // The screen as it stands when the operator has used up the scripted
    // keys (the viewer then gets Escape and clears it).
    ts.waiter.onWait = [this] {
      if (!seen) seen = ts.screen;
    };
  }
  void writeHelp() {
    ts.dir.put("KVT.HLP",
                 " Brief help, first line\r\n"
                 "LThe day list\r\n"
                 "IRequests\r\n"
                 " Brief help, second line\r\n"
                 "+One minute later\r\n"
                 "-One minute earlier\r\n"
                 "lnot a topic: letters are upper case in the file\r\n"
                 "L" + std::string(79, 'x') + "CUT\r\n"
                 "F\r\n"
                 "E\r\n");  // the closing line: never shown
  }
  std::string row(int n) const { return seen->rowTrimmed(n); }

  ScreenKit ts;
  std::optional<Screen> seen;
};

TEST_F(HelpTest, TopicsShowTheirLinesFromTheTop) {
  writeHelp();
  struct Case {
    Key key;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {keys::kEnter, {"Brief help, first line", "Brief help, second line"}},
      {keys::ch('l'), {"The day list", std::string(79, 'x')}},
      {keys::ch('L'), {"The day list", std::string(79, 'x')}},
      {keys::ch('+'), {"One minute later"}},
      {keys::ch('-'), {"One minute earlier"}},
      {keys::ch('e'), {}},  // its only line is the last of the file
      {keys::ch('f'), {""}},  // a topic line with no text shows an empty line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.code);
    seen.reset();
    ts.keyboard.press(c.key);
    showHelp(ts.screen, ts.keyboard, ts.waiter, ts.files, ts.journal);
    ASSERT_TRUE(seen);
    int r = 1;
    for (const std::string& line : c.lines) EXPECT_EQ(row(r++), line);
    EXPECT_EQ(row(r), kPrompt.substr(0, kPrompt.size() - 1));
    EXPECT_EQ(row(r + 1), "");
    // Escape leaves a cleared screen (the main loop asks for the main screen).
    EXPECT_EQ(ts.screen.rowTrimmed(r), "");
  }
}

TEST_F(HelpTest, KeyNamingNoTopicWritesThePromptAgainRightAfterIt) {
  writeHelp();
  ts.keyboard.press(keys::ch('x'));
  ts.keyboard.press(keys::kDown);
  showHelp(ts.screen, ts.keyboard, ts.waiter, ts.files, ts.journal);
  ASSERT_TRUE(seen);
  const std::string all = seen->rowText(1) + seen->rowText(2) + seen->rowText(3);
  EXPECT_EQ(all.substr(0, 3 * kPrompt.size()), kPrompt + kPrompt + kPrompt);
}

TEST_F(HelpTest, MissingHelpFileIsLoggedAndSaid) {
  ts.keyboard.press(keys::ch('I'));
  ts.keyboard.press(keys::ch('z'));  // the key awaited after the message
  showHelp(ts.screen, ts.keyboard, ts.waiter, ts.files, ts.journal);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->rowText(1).substr(0, 22), "** Manca file kvt.hlp ");
  EXPECT_EQ(row(2), kPrompt.substr(0, kPrompt.size() - 1));
  const std::string errors = ts.dir.contents("KVT.ERR");
  EXPECT_NE(errors.find(" ERRORE  53  IN RIGA  3020   0 KVT.HLP\r\n"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("\r\n"), errors.size() - 2);  // one line
}

TEST_F(HelpTest, EmptyHelpFileShowsNothing) {
  ts.dir.put("KVT.HLP", "");
  ts.keyboard.press(keys::kEnter);
  showHelp(ts.screen, ts.keyboard, ts.waiter, ts.files, ts.journal);
  ASSERT_TRUE(seen);
  EXPECT_EQ(row(1), kPrompt.substr(0, kPrompt.size() - 1));
  EXPECT_NE(ts.dir.contents("KVT.ERR").find(" ERRORE  62 "), std::string::npos);
}

}  // namespace
}  // namespace kvt
