/*
 * Checks how the text of KVT.CNF and KVT.DAT becomes the station's Config and Schedule, from the
 * parsers of single lines up to whole files, and how the printing functions turn those records
 * back into text. The file tests write into a TestStation's directory, call loadConfig or
 * loadSchedule, and then look at the records, the KVT.ERR lines and the start-up notice. Reports
 * pile up in a station, so the table-driven file tests build a new one for each row. The loaders
 * drop the line that reaches the end of the file, which is why the files written here usually end
 * with a throwaway line.
 */
#include "app/config_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/config_print.h"
#include "core/error_places.h"
#include "core/journal.h"
#include "app/station.h"
#include "core/test_files.h"
#include "app/test_station.h"

namespace kvt {
namespace {

// Leading blanks are skipped and reading stops at the first character that cannot continue the
// number, so "1 5" gives 1. No number at all gives 0, the same as a written 0, which is why the
// loaders check the digits of a field separately.
TEST(LeadingNumber, FollowsTheUsualRule) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"15", 15}, {"0530", 530}, {"  7x", 7}, {"", 0}, {"ab", 0}, {"-3", -3}, {"1 5", 1}, {"08", 8}, {"2.5h", 2.5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.value) << c.text;
}

TEST(UpperCase, ChangesOnlyTheLettersAToZ) {
  // The hex escape ends before the z only because z is not a hex digit; a letter from a to f there
  // would be taken into it.
  EXPECT_EQ(upperCase("abc1\x85z"), "ABC1\x85Z");  // 0x85 is a-grave in code page 437
  EXPECT_EQ(upperCase("Mixed-Case ok"), "MIXED-CASE OK");
}

TEST(ParseProfile, CutsColumnsAndPromptByItsLength) {
  // After the 8-byte name come seven 2-digit columns, 01 07 14 20 00 00 35, which end at byte 22.
  // The prompt starts there, and the last two bytes of the line, 09, give its length: "de I1ABC>"
  // is nine characters.
  const SoftwareProfile p = parseProfile("FBB     01071420000035de I1ABC>09");
  EXPECT_EQ(p.name, "FBB     ");
  EXPECT_EQ(p.typeColumn, 1);
  EXPECT_EQ(p.sizeColumn, 7);
  EXPECT_EQ(p.toColumn, 14);
  EXPECT_EQ(p.fromColumn, 20);
  EXPECT_EQ(p.atBbsColumn, 0);
  EXPECT_EQ(p.spareColumn, 0);
  EXPECT_EQ(p.titleColumn, 35);
  EXPECT_EQ(p.promptText, "de I1ABC>");
  // The declared length decides, not the text that stands there.
  EXPECT_EQ(parseProfile("FBB     01071420000035de I1ABC>02").promptText, "de");
}

TEST(ParseProfile, PromptTakesExactlyTheDeclaredLength) {
  // parseProfile takes the line without its "S", so the first character of the helper's line is
  // cut off.
  const SoftwareProfile p = parseProfile(profileLine("BAYCOM  ", "=>").substr(1));
  EXPECT_EQ(p.promptText, "=>");
}

TEST(ScheduleLine, FixedColumnsAndCompletion) {
  // The fields start at bytes 0, 8, 16, 20, 28 and 30, and the last one ends at byte 32, so the
  // tail falls outside all of them.
  ScheduleEntry e = parseScheduleLine("I1ABC   IW2NOD  0530FBB     0820tail ignored");
  completeEntry(e);
  EXPECT_EQ(e.bbsCall, "I1ABC   ");
  EXPECT_EQ(e.node, "IW2NOD  ");
  EXPECT_EQ(e.callMinSec, "0530");
  EXPECT_EQ(e.software, "FBB     ");
  EXPECT_EQ(e.fromHour, "08");
  EXPECT_EQ(e.toHour, "20");

  // This line is 26 bytes long: the software field gets the six bytes that are left, and the
  // hours, which start at byte 28, come out empty. Parsing accepts that; it is loadSchedule that
  // reports a line shorter than 32.
  ScheduleEntry direct = parseScheduleLine("I1ABC           1500BAYCOM");
  completeEntry(direct);
  EXPECT_EQ(direct.node, "");            // 8 blanks: a direct call
  EXPECT_EQ(direct.software, "BAYCOM  ");  // padded to 8
  EXPECT_EQ(direct.fromHour, "");
}

class ConfigFile : public ::testing::Test {
 protected:
  TestStation ts;
  // Refers to the record inside ts, so ts has to be declared first. It stays valid over repeated
  // loads because loadConfig assigns a new value to the same object.
  Config& config = ts.station.config;
};

TEST_F(ConfigFile, ClosingLineIsNeverUsed) {
  const std::vector<std::string> body = {"CCOM1:9600,N,8,1", "HTNC=K BEEP=S MYCALL=I1ABCD", profileLine("FBB     ", ">"),
                                         profileLine("BAYCOM  ", "=>"), profileLine("AA4RE   ", "DE I1")};
  std::vector<std::string> withClosing = body;
  withClosing.push_back("fine");
  ts.dir.write("KVT.CNF", lines(withClosing));
  ASSERT_TRUE(loadConfig(ts.station));
  EXPECT_EQ(config.profiles.size(), 3u);
  EXPECT_EQ(config.portAddress, "COM1:9600,N,8,1");
  EXPECT_EQ(config.portNumber, 1);

  // The second load starts from an empty Config, so the profiles do not add up to five. With no
  // closing line, the AA4RE profile is the one whose read reaches the end of the file.
  ts.dir.write("KVT.CNF", lines(body));
  ASSERT_TRUE(loadConfig(ts.station));
  ASSERT_EQ(config.profiles.size(), 2u);  // the last real line is lost
  EXPECT_EQ(config.profiles[1].name, "BAYCOM  ");
}

TEST_F(ConfigFile, KeepsTenProfilesAndIgnoresWhatFollows) {
  std::vector<std::string> ls = {"CCOM2:1200,N,8,1"};
  // Two digits and four blanks make each name exactly eight characters, SW00 to SW11. Reading
  // stops once ten profiles are held, so SW10, SW11 and the "H" line after them have no effect.
  for (int i = 0; i < 12; ++i) ls.push_back(profileLine("SW" + std::to_string(i / 10) + std::to_string(i % 10) + "    ", ">"));
  ls.push_back("HTNC=K BEEP=S MYCALL=I1ABCD");
  ls.push_back("closing");
  ts.dir.write("KVT.CNF", lines(ls));
  ASSERT_TRUE(loadConfig(ts.station));
  ASSERT_EQ(config.profiles.size(), 10u);
  EXPECT_EQ(config.profiles[9].name, "SW09    ");
  EXPECT_EQ(config.tncKind, ' ');  // the "H" line came too late
  EXPECT_EQ(config.portNumber, 2);
}

TEST_F(ConfigFile, HLineKeysAnywhereInTheLine) {
  // A value starts one byte after the end of its key and is cut to the width of that key, so
  // "i1abcdXX" gives six characters. The one-letter values are stored in upper case, while MYCALL
  // is left as written.
  ts.dir.write("KVT.CNF", lines({"CCOM1:", "H comment MYCALL=i1abcdXX BEEP=s TNC=k", "x"}));
  ASSERT_TRUE(loadConfig(ts.station));
  EXPECT_EQ(config.tncKind, 'K');
  EXPECT_EQ(config.beep, 'S');
  EXPECT_EQ(config.myCall, "i1abcd");  // six characters, case kept
  EXPECT_FALSE(ts.dir.exists("KVT.ERR"));
}

// CALLS=ALL calls every entry; ONE, nothing or anything else only the
// selected one, and anything else says so.
TEST(ConfigCalls, ModeFromTheHLine) {
  struct Case {
    const char* hLine;
    bool all;
    bool problem;
  };
  // The last row ends right after the equals sign, where a value would start at the very end of
  // the line, so the key counts as absent and nothing is reported. CALLS=TWO has a value, so it is
  // reported and callAll stays false.
  const Case cases[] = {
      {"HTNC=K BEEP=S MYCALL=I1ABCD", false, false},
      {"HTNC=K BEEP=S MYCALL=I1ABCD CALLS=ALL", true, false},
      {"HCALLS=all TNC=K BEEP=S MYCALL=I1ABCD", true, false},
      {"HTNC=K BEEP=S MYCALL=I1ABCD CALLS=ONE", false, false},
      {"HTNC=K BEEP=S MYCALL=I1ABCD CALLS=TWO", false, true},
      {"HTNC=K BEEP=S MYCALL=I1ABCD CALLS=", false, false},  // nothing after it: no key
  };
  for (const Case& c : cases) {
    TestStation ts;
    ts.dir.write("KVT.CNF", lines({"CCOM1:", c.hLine, "x"}));
    ASSERT_TRUE(loadConfig(ts.station));
    EXPECT_EQ(ts.station.config.callAll, c.all) << c.hLine;
    EXPECT_EQ(hasPlace(ts, place::kConfigBadCalls), c.problem) << c.hLine;
    // The key's name has to be in the notice exactly when there is a problem, so a row without one
    // also fails if CALLS is complained about.
    EXPECT_EQ(ts.station.notices.config.find("CALLS") != std::string::npos, c.problem) << c.hLine;
  }
}

// KEEP is found anywhere in the line; absent, 0 or out of range keeps every
// message, and out of range says so.
TEST(ConfigKeep, DaysFromTheHLine) {
  struct Case {
    const char* hLine;
    int days;
    bool problem;
  };
  // 999 is the largest number of days accepted. For 1000 to be refused, all four digits have to be
  // read: cut to three, it would pass as 100. KEEP=0 is a valid way to keep everything and is not
  // reported.
  const Case cases[] = {
      {"HTNC=K BEEP=S MYCALL=I1ABCD", 0, false},
      {"HTNC=K BEEP=S MYCALL=I1ABCD KEEP=30", 30, false},
      {"HKEEP=7 TNC=K BEEP=S MYCALL=I1ABCD", 7, false},
      {"HTNC=K KEEP=999 BEEP=S MYCALL=I1ABCD", 999, false},
      {"HTNC=K BEEP=S MYCALL=I1ABCD KEEP=0", 0, false},
      {"HTNC=K BEEP=S MYCALL=I1ABCD KEEP=1000", 0, true},
      {"HTNC=K BEEP=S MYCALL=I1ABCD KEEP=-5", 0, true},
      {"HTNC=K BEEP=S MYCALL=I1ABCD KEEP=", 0, false},
  };
  for (const Case& c : cases) {
    TestStation ts;
    ts.dir.write("KVT.CNF", lines({"CCOM1:", c.hLine, "x"}));
    ASSERT_TRUE(loadConfig(ts.station));
    EXPECT_EQ(ts.station.config.keepDays, c.days) << c.hLine;
    EXPECT_EQ(hasPlace(ts, place::kConfigBadKeep), c.problem) << c.hLine;
    EXPECT_EQ(ts.station.notices.config.find("KEEP") != std::string::npos, c.problem) << c.hLine;
  }
}

TEST_F(ConfigFile, LaterCAndHLinesReplaceEarlierOnes) {
  // The port number is worked out from the last address once all lines are read, so the 1 of COM1
  // must not survive the second "C" line. The line starting with "*" matches no known letter and
  // is skipped.
  ts.dir.write("KVT.CNF", lines({"CCOM1:300", "HTNC=K BEEP=S MYCALL=AAAAAA", "* comment", "C/dev/ttyUSB0:9600",
                                 "HTNC=T BEEP=N MYCALL=BBBBBB", "x"}));
  ASSERT_TRUE(loadConfig(ts.station));
  EXPECT_EQ(config.portAddress, "/dev/ttyUSB0:9600");
  EXPECT_EQ(config.portNumber, 0);  // only the COM form names a port number
  EXPECT_EQ(config.tncKind, 'T');
  EXPECT_EQ(config.myCall, "BBBBBB");
}

TEST_F(ConfigFile, MissingFileIsReported) {
  // The failed open returns before Config is touched, and the caller is left to end the program.
  EXPECT_FALSE(loadConfig(ts.station));
  EXPECT_TRUE(hasPlace(ts, place::kOpenConfig));
}

TEST_F(ConfigFile, SelectProfileNeedsAllEightCharacters) {
  // The two names differ only in case and have different prompts, so the prompt shows which
  // profile was picked. The comparison is exact, which is why completeEntry has to pad the
  // software name to eight before a profile is looked up.
  ts.dir.write("KVT.CNF", lines({"CCOM1:", "HTNC=K BEEP=S MYCALL=I1ABCD", profileLine("FBB     ", ">"),
                                 profileLine("Fbb     ", "$"), "x"}));
  ASSERT_TRUE(loadConfig(ts.station));
  ScheduleEntry e;
  e.software = "FBB     ";
  ASSERT_NE(selectProfile(ts.station.config, e), nullptr);
  EXPECT_EQ(selectProfile(ts.station.config, e)->promptText, ">");
  e.software = "Fbb     ";
  EXPECT_EQ(selectProfile(ts.station.config, e)->promptText, "$");
  e.software = "FBB";  // not completed: blanks missing
  EXPECT_EQ(selectProfile(ts.station.config, e), nullptr);
  e.software = "fbb     ";
  EXPECT_EQ(selectProfile(ts.station.config, e), nullptr);
}

TEST_F(ConfigFile, ScheduleKeepsTenEntries) {
  std::vector<std::string> ls;
  // The names run from BBS11 to BBS21, so the tenth entry is BBS20. The loop stops at ten entries
  // without reading the next line, and the surplus is not reported.
  for (int i = 1; i <= 11; ++i) ls.push_back("BBS" + std::to_string(i + 10) + "           0500FBB     0823");
  ls.push_back("closing");
  ts.dir.write("KVT.DAT", lines(ls));
  loadSchedule(ts.station);
  EXPECT_EQ(ts.station.schedule.entryCount, 10);
  ASSERT_EQ(ts.station.schedule.entries.size(), 10u);
  EXPECT_EQ(ts.station.schedule.entries[9].bbsCall, "BBS20   ");
  EXPECT_FALSE(ts.dir.exists("KVT.ERR"));
}

TEST_F(ConfigFile, ScheduleClosingLineIsNotAnEntry) {
  // Both lines are well formed, but the second one stands where the closing line belongs and is
  // dropped.
  ts.dir.write("KVT.DAT", lines({"I1ABC           0500FBB     0823", "I1XYZ           0500FBB     0823"}));
  loadSchedule(ts.station);
  EXPECT_EQ(ts.station.schedule.entryCount, 1);
}

TEST_F(ConfigFile, MissingScheduleAsksFourQuestions) {
  // The keys have to be waiting before the load, because loadSchedule asks its questions inside
  // the call. The empty second answer means no node. Two digits are enough for a typed time, while
  // a line of KVT.DAT needs exactly four.
  ts.keyboard.type("I1ABC\r\r15\rFBB\r");
  loadSchedule(ts.station);
  const Schedule& s = ts.station.schedule;
  ASSERT_EQ(s.entryCount, 1);
  EXPECT_EQ(s.entries[0].bbsCall, "I1ABC");
  EXPECT_EQ(s.entries[0].node, "");
  EXPECT_EQ(s.entries[0].callMinSec, "15");
  EXPECT_EQ(s.entries[0].software, "FBB     ");
  EXPECT_EQ(s.entries[0].fromHour, "");
  EXPECT_EQ(s.entries[0].toHour, "");
  const std::vector<std::string> errs = errLines(ts);
  // The single line is the failed open. A typed entry that did not pass its check would add a
  // second one.
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_NE(errs[0].find(" ERRORE  53  IN RIGA  250   0 "), std::string::npos) << errs[0];
  bool asked[4] = {};
  const char* questions[4] = {"Fwd da ? ", "Via nodo ? ", "A minuti ? ", "Software del bbs ? "};
  // The questions are looked for on every row, so the test does not depend on where they are
  // shown, but each must start at the left edge. The prompt adds "? " to the text it is given.
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int q = 0; q < 4; ++q) asked[q] |= ts.screen.rowText(r).find(questions[q]) == 0;
  }
  for (int q = 0; q < 4; ++q) EXPECT_TRUE(asked[q]) << questions[q];
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST_F(ConfigFile, PLineSetsTheOptionsOfItsProfileInEitherCase) {
  // The "P" line stands before the "S" line it refers to. It is kept aside until the whole file is
  // read; applied at once, it would be reported as naming no profile.
  ts.dir.write("KVT.CNF", lines({"CCOM1:", "HTNC=K BEEP=S MYCALL=I1ABCD", "PFBB     num=6 Upload=fbb REFUSE=***",
                                 profileLine("FBB     ", ">"), profileLine("BAYCOM  ", "=>"), "x"}));
  ASSERT_TRUE(loadConfig(ts.station));
  ASSERT_EQ(config.profiles.size(), 2u);
  EXPECT_EQ(config.profiles[0].numberWidth, 6);
  EXPECT_TRUE(config.profiles[0].fbbUpload);
  EXPECT_EQ(config.profiles[0].refuseText, "***");
  // A profile without a "P" line keeps the layout of its "S" line alone.
  EXPECT_EQ(config.profiles[1].numberWidth, 0);
  EXPECT_FALSE(config.profiles[1].fbbUpload);
  EXPECT_EQ(config.profiles[1].refuseText, "");
  EXPECT_FALSE(ts.dir.exists("KVT.ERR"));
  EXPECT_EQ(ts.station.notices.config, "");
}

TEST_F(ConfigFile, ForwardOptionMakesCallsForwardingSessions) {
  // The value is accepted in either case, and a profile whose options do not include FORWARD stays
  // at kNone.
  const struct {
    const char* option;
    SoftwareProfile::Forward want;
  } cases[] = {{"FORWARD=B1F", SoftwareProfile::Forward::kCompressed},
               {"forward=f", SoftwareProfile::Forward::kPlain},
               {"NUM=6", SoftwareProfile::Forward::kNone}};
  for (const auto& c : cases) {
    TestStation fresh;
    fresh.dir.write("KVT.CNF", lines({"CCOM1:", "HTNC=K BEEP=S MYCALL=I1ABCD", profileLine("FBB     ", ">"),
                                      std::string("PFBB     ") + c.option, "x"}));
    ASSERT_TRUE(loadConfig(fresh.station)) << c.option;
    EXPECT_EQ(fresh.station.config.profiles.at(0).forward, c.want) << c.option;
    EXPECT_TRUE(errLines(fresh).empty()) << c.option;
  }
}

TEST_F(ConfigFile, PagerTextMayHoldBlanksInQuotes) {
  // A quote right after an equals sign, before the first blank, makes the option run to the next
  // quote, or to the end of the line if there is none. An empty PAGER is refused, quoted or not,
  // while an empty PAGEKEY is accepted. The options after a refused one still apply, as PAGEKEY=C
  // and REFUSE=*** show.
  struct Case {
    const char* options;
    const char* pager;
    const char* key;
    int refused;  // KVT.ERR lines
  } cases[] = {
      {"PAGER=\"remove paging -->\" pagekey=C REFUSE=***", "remove paging -->", "C", 0},
      {"pager=--> PAGEKEY=", "-->", "", 0},
      {"PAGER=\"no end", "no end", "", 0},
      {"PAGER= PAGEKEY=C", "", "C", 1},
      {"PAGER=\"\" REFUSE=***", "", "", 1},
  };
  for (const Case& c : cases) {
    TestStation fresh;
    fresh.dir.write("KVT.CNF", lines({"CCOM1:", "HTNC=K BEEP=S MYCALL=I1ABCD", profileLine("FBB     ", ">"),
                                      std::string("PFBB     ") + c.options, "x"}));
    ASSERT_TRUE(loadConfig(fresh.station)) << c.options;
    const SoftwareProfile& p = fresh.station.config.profiles.at(0);
    EXPECT_EQ(p.pagerText, c.pager) << c.options;
    EXPECT_EQ(p.pageKey, c.key) << c.options;
    EXPECT_EQ(errLines(fresh).size(), static_cast<size_t>(c.refused)) << c.options;
    if (std::string(c.options).find("REFUSE") != std::string::npos) {
      EXPECT_EQ(p.refuseText, "***") << c.options;
    }
  }
}

TEST_F(ConfigFile, BadPLinesAreReportedAndTheRestOfTheLineApplies) {
  // A refused NUM leaves the width at 0 and is not brought into range, so NUM=12 gives 0. In the
  // other FBB rows NUM=6 stands before or after the bad option and has to apply either way. An
  // unknown profile name drops its whole line, so the FBB profile stays untouched.
  struct Case {
    const char* line;
    int place;
    int numberWidth;  // what the profile ends up with
  } cases[] = {
      {"PNOSUCH   NUM=6", place::kConfigNoSuchProfile, 0},
      {"PFBB     NUM=0 REFUSE=***", place::kConfigBadOption, 0},
      {"PFBB     NUM=12 REFUSE=***", place::kConfigBadOption, 0},
      {"PFBB     NUM=x REFUSE=***", place::kConfigBadOption, 0},
      {"PFBB     COLOUR=red NUM=6", place::kConfigBadOption, 6},
      {"PFBB     NUM=6 UPLOAD=YAPP", place::kConfigBadOption, 6},
      {"PFBB     NUM=6 NUMFROM=0", place::kConfigBadOption, 6},
      {"PFBB     END= NUM=6", place::kConfigBadOption, 6},
      {"PFBB     NUM=6 PAGEOFF", place::kConfigBadOption, 6},
      {"PFBB     NUM=6 FORWARD=B2", place::kConfigBadOption, 6},
  };
  for (const Case& c : cases) {
    TestStation fresh;
    fresh.dir.write("KVT.CNF", lines({"CCOM1:", "HTNC=K BEEP=S MYCALL=I1ABCD", profileLine("FBB     ", ">"), c.line, "x"}));
    ASSERT_TRUE(loadConfig(fresh.station)) << c.line;
    const std::vector<std::string> err = errLines(fresh);
    // One bad option must give one line: a second would mean that the good options were reported
    // too.
    ASSERT_EQ(err.size(), 1u) << c.line;
    EXPECT_TRUE(hasPlace(fresh, c.place)) << c.line;
    EXPECT_NE(fresh.station.notices.config.find("riga P"), std::string::npos) << c.line;
    const SoftwareProfile& p = fresh.station.config.profiles.at(0);
    EXPECT_EQ(p.numberWidth, c.numberWidth) << c.line;
    if (std::string(c.line).find("REFUSE") != std::string::npos) {
      EXPECT_EQ(p.refuseText, "***") << c.line;
    }
  }
}

// What the station reads, written back and read again, gives the same
// records: the odd values included (a MYCALL holding another key's name,
// option values with blanks and double quotes, short lines, ten profiles
// with their P lines after them).
TEST(ConfigPrint, WhatIsWrittenReadsBackAsTheSameRecords) {
  // The station lives only as long as one call, so the records are copied out to the caller. Each
  // reading therefore starts with no state from the one before.
  auto read = [](const std::string& cnf, const std::string& dat, Config& config, Schedule& schedule) {
    TestStation ts;
    ts.dir.write("KVT.CNF", cnf);
    ts.dir.write("KVT.DAT", dat);
    if (!loadConfig(ts.station)) return false;
    loadSchedule(ts.station);
    config = ts.station.config;
    schedule = ts.station.schedule;
    return true;
  };
  // KEEP is searched from the start of the line and is first found inside the value of MYCALL. Its
  // value is then taken from just after the 9, not from "12x", and the written line has to lead to
  // the same result.
  std::vector<std::string> ten = {"CKISSTCP:127.0.0.1:8001", "H MYCALL=KEEP9 TNC=k KEEP=12x CALLS=all BEEP=s"};
  for (int i = 0; i < 10; ++i) ten.push_back(profileLine("SW0" + std::to_string(i) + "    ", "de>"));
  ten.push_back("PSW03     REFUSE=\"a b\" PAGER=x=\"y z\" END=a\"b SKIP=\"--\" NUM=6 NUMFROM=2 FORWARD=b1f");
  ten.push_back("PSW09     PAGEKEY=C UPLOAD=fbb PAGEOFF=\"OP 0\" FORWARD=F");
  ten.push_back("fine");
  // Schedule lines that cannot be used are kept as entries next to the usable ones, so short and
  // empty lines have to survive the round trip too. The second "W" line replaces the first one's
  // text but still raises statusPageLines to 2.
  const struct {
    std::string cnf;
    std::string dat;
  } cases[] = {
      {lines(ten), lines({"I1ABC   IW2NOD  0530FBB     0820", "IW2BSR          1500BAYCOM", "IK1", "", "* fine"})},
      {lines({"C", "HMYCALL=I1", "W:8080", "W127.0.0.1:8081", "SSHORT", "SABCDEFGH 5", "S12345678-9 1 2 3 4 5 6xy>55",
              "x"}),
       lines({"I1ABC   IW2N", "I1ABC   IW2NOD  05", "x"})},
      {lines({"no H line, no C line", "x"}), lines({"x"})},
  };
  for (const auto& c : cases) {
    Config config;
    Schedule schedule;
    ASSERT_TRUE(read(c.cnf, c.dat, config, schedule)) << c.cnf;
    std::string cnf;
    std::string dat;
    ASSERT_TRUE(printConfig(config, cnf)) << c.cnf;
    ASSERT_TRUE(printSchedule(schedule, dat)) << c.dat;
    Config again;
    Schedule scheduleAgain;
    // The written text goes through the same loaders as the first one, so the comparison is
    // between records and the layout of the text is free to differ.
    ASSERT_TRUE(read(cnf, dat, again, scheduleAgain));
    EXPECT_TRUE(again == config) << c.cnf << "\nwritten as\n" << cnf;
    EXPECT_TRUE(scheduleAgain.entries == schedule.entries) << c.dat << "\nwritten as\n" << dat;
    EXPECT_EQ(scheduleAgain.entryCount, schedule.entryCount);
  }
}

// A value holding a blank and a double quote goes in the one form the
// reader takes apart right; one that no form carries is refused.
TEST(ConfigPrint, OptionValuesTakeTheFormTheReaderReadsBack) {
  // In a quoted option the reader drops the first character of the value, whatever it is, and the
  // closing quote. So REFUSE=x"b="c d" loses the x and the last quote and gives "b="c d with its
  // inner quotes intact. In a b="c the inner quote would close a quoted form too early, and
  // unquoted the blank would end the value, so no form is left.
  const struct {
    const char* value;
    const char* text;  // nullptr: none
  } cases[] = {
      {"***", "REFUSE=***"},
      {"a\"b", "REFUSE=a\"b"},
      {"two words", "REFUSE=\"two words\""},
      {"\"b=\"c d", "REFUSE=x\"b=\"c d\""},
      {"\"quoted", nullptr},
      {"=\"b c", "REFUSE=x=\"b c\""},
      {"a b=\"c", nullptr},
      {"=\"b\"c", nullptr},
  };
  for (const auto& c : cases) {
    std::string out;
    const bool ok = optionText("REFUSE", c.value, out);
    // The output text is compared only when a form exists; for a refused value only the result
    // false counts.
    ASSERT_EQ(ok, c.text != nullptr) << c.value << " -> " << out;
    if (ok) {
      EXPECT_EQ(out, c.text) << c.value;
    }
  }
}

}  // namespace
}  // namespace kvt
