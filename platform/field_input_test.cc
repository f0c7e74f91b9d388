/*
 * Checks typed input at two levels. parseField() and freeText() are plain string rules, run over
 * tables of lines; the reading and prompting functions run on a Screen with scripted keys, and the
 * returned text and the screen rows are compared. The keys are queued before each call, because
 * readTypedLine(), given no escaped pointer here, returns only at Enter or when the input has
 * ended.
 */
#include "platform/field_input.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/fake_link.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/waiter.h"

namespace kvt {
namespace {

struct FieldInputTest : ::testing::Test {
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeLink link;
  FakeWaiter waiter{clock, keyboard, link};
  Screen screen;
};

TEST(ParseField, Cases) {
  struct Case {
    const char* line;
    bool ok;
    const char* field;
  };
  const Case cases[] = {
      {"", true, ""},
      {"IW2BSR", true, "IW2BSR"},
      {"   \t IW2BSR", true, "IW2BSR"},         // leading blanks and tabs dropped
      {"IW2BSR   ", true, "IW2BSR"},            // trailing blanks dropped
      {"  ciao a tutti  ", true, "ciao a tutti"},  // inner blanks kept
      {"a,b", false, "a"},                      // a second field
      {"a,", false, "a"},                       // even an empty one
      {",", false, ""},
      {"\"a,b\"", true, "a,b"},                 // quotes protect the comma
      {"  \"  spazi  \"  ", true, "  spazi  "},  // inside quotes blanks stay
      {"\"aperto, fino alla fine", true, "aperto, fino alla fine"},
      {"\"a\",b", false, "a"},
      {"\"a\" b", false, "a"},                  // text after the closing quote
      {"\"\"", true, ""},
      {"x\"y\"", true, "x\"y\""},               // a quote inside is just a byte
      {"\t", true, ""},
  };
  for (const Case& c : cases) {
    // Preset, so a field left unset shows up: the line "," must give an empty field although it is
    // refused.
    std::string field = "stale";
    EXPECT_EQ(parseField(c.line, field), c.ok) << c.line;
    EXPECT_EQ(field, c.field) << c.line;
  }
}

TEST_F(FieldInputTest, EchoesAtTheCursorAndEnterEndsTheLine) {
  screen.locate(3, 5);
  keyboard.type("abc\r");
  EXPECT_EQ(readTypedLine(screen, keyboard, waiter), "abc");
  EXPECT_EQ(screen.rowText(3).substr(4, 4), "abc ");
  EXPECT_EQ(screen.row(), 4);
  EXPECT_EQ(screen.col(), 1);
}

TEST_F(FieldInputTest, BackspaceErasesOnScreenTooAndStopsAtTheStart) {
  screen.print("> ");
  keyboard.type("ab");
  keyboard.press(keys::kBackspace);
  keyboard.press(keys::kBackspace);
  keyboard.press(keys::kBackspace);  // nothing left: the prompt stays
  keyboard.type("x\r");
  EXPECT_EQ(readTypedLine(screen, keyboard, waiter), "x");
  EXPECT_EQ(screen.rowTrimmed(1), "> x");
}

TEST_F(FieldInputTest, BackspaceAcrossAWrapAndAScroll) {
  screen.locate(25, 79);
  keyboard.type("abc");  // a, b at 79-80 of row 25; c scrolls to row 25 column 1
  keyboard.press(keys::kBackspace);
  keyboard.press(keys::kBackspace);
  keyboard.type("Z\r");
  EXPECT_EQ(readTypedLine(screen, keyboard, waiter), "aZ");
  // The scroll caused by c moved a and b up to row 24, and the remembered cells moved with them.
  // The two Backspaces therefore erase row 25 column 1, then row 24 column 80, where Z lands.
  // Without that shift b would be erased on the wrong row.
  EXPECT_EQ(screen.rowText(24).substr(78), "aZ");
  EXPECT_EQ(screen.rowTrimmed(25), "");
}

TEST_F(FieldInputTest, ExtendedKeysAndEscapeAreNotTyped) {
  keyboard.press(keys::kUp);
  keyboard.type("a");
  keyboard.press(keys::kEscape);
  keyboard.press(keys::kDelete);
  keyboard.type("b\r");
  EXPECT_EQ(readTypedLine(screen, keyboard, waiter), "ab");
  EXPECT_EQ(screen.rowTrimmed(1), "ab");
}

TEST_F(FieldInputTest, ControlKeysOtherThanTabAreNotTyped) {
  // The literal is split after \x7f because a hex escape takes every hex digit that follows, b
  // included. 127 is kept since only codes below a blank, other than Tab, are dropped.
  keyboard.type("a\x03\x04\x01\t\x1a\x7f" "b\r");  // Ctrl-C, Ctrl-D, Ctrl-A, Tab, Ctrl-Z, then 127
  EXPECT_EQ(readTypedLine(screen, keyboard, waiter), "a\t\x7f" "b");
  EXPECT_EQ(screen.rowTrimmed(1), "a\t\x7f" "b");
}

TEST_F(FieldInputTest, EndedKeyboardGivesWhatWasTypedWithoutHanging) {
  keyboard.type("mez");
  // With no Enter queued, the loop can end only in its Escape branch once the keyboard is no
  // longer alive; the text typed so far is kept.
  EXPECT_EQ(readTypedLine(screen, keyboard, waiter), "mez");
  EXPECT_EQ(readTypedLine(screen, keyboard, waiter), "");
}

// Free text keeps what the field rule would cut or refuse; a line that is
// one quoted field still gives what it gave.
TEST(FreeText, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ciao Luigi, come stai?", "Ciao Luigi, come stai?"},
      {"a,b,c", "a,b,c"},
      {"  rientro, e spazi  ", "  rientro, e spazi  "},
      {"Ha detto \"si\", poi", "Ha detto \"si\", poi"},
      {"\"a,b\"", "a,b"},
      {"  \"  spazi  \"  ", "  spazi  "},
      {"\"aperto, fino alla fine", "aperto, fino alla fine"},
      {"\"a\", b", "\"a\", b"},   // two fields by the rule: taken as typed
      {"\"cit\" disse", "\"cit\" disse"},
      {",", ","},
      {"", ""},
  };
  for (const auto& [line, text] : cases) EXPECT_EQ(freeText(line), text) << line;
}

TEST_F(FieldInputTest, FreeTextIsAskedOnceWhateverItHolds) {
  keyboard.type("Ciao, Luigi\r");
  EXPECT_EQ(promptFreeText(screen, keyboard, waiter, "Oggetto "), "Ciao, Luigi");
  keyboard.type("\"a,b\"\r");
  EXPECT_EQ(promptFreeText(screen, keyboard, waiter, " 1 >", false), "a,b");
  EXPECT_EQ(screen.rowTrimmed(1), "Oggetto ? Ciao, Luigi");
  EXPECT_EQ(screen.rowTrimmed(2), " 1 >\"a,b\"");
  EXPECT_TRUE(keyboard.empty());
}

TEST_F(FieldInputTest, PromptAddsQuestionMarkUnlessTold) {
  keyboard.type(" IW2BSR \r");
  EXPECT_EQ(promptField(screen, keyboard, waiter, "Fwd da "), "IW2BSR");
  keyboard.type("testo\r");
  EXPECT_EQ(promptField(screen, keyboard, waiter, " 1 >", false), "testo");
  // Two blanks follow the question mark: one from the "? " and one typed. The echo shows the line
  // as typed, while the returned field is trimmed.
  EXPECT_EQ(screen.rowTrimmed(1), "Fwd da ?  IW2BSR");
  EXPECT_EQ(screen.rowTrimmed(2), " 1 >testo");
}

TEST_F(FieldInputTest, MoreThanOneFieldIsRefusedAndAskedAgain) {
  keyboard.type("a,b\r\"a,b\"\r");
  EXPECT_EQ(promptField(screen, keyboard, waiter, "Nome "), "a,b");
  EXPECT_EQ(screen.rowTrimmed(1), "Nome ? a,b");
  // Enter has already put the cursor in column 1, so the message follows directly, with no empty
  // row between.
  EXPECT_EQ(screen.rowTrimmed(2), "Ricominciare da capo");
  EXPECT_EQ(screen.rowTrimmed(3), "Nome ? \"a,b\"");
}

TEST_F(FieldInputTest, RefusedLineWithTheKeyboardGoneDoesNotLoop) {
  keyboard.type("a,b");
  // The refused line gives an empty field, not its first part "a", and the message is still
  // printed before the prompt gives up.
  EXPECT_EQ(promptField(screen, keyboard, waiter, "Nome "), "");
  EXPECT_EQ(screen.rowTrimmed(2), "Ricominciare da capo");
}

}  // namespace
}  // namespace kvt
