/*
 * Drives a whole station run from the outside: keys go in through the rig, and results come back
 * from the screen, the simulator's log and the files the station writes. The scenario checks
 * expect a test that has already started the simulator and the station. They wait for an event in
 * the simulator's log, then for its effect in KVT.LOG and the main screen, and only then read the
 * files. Most end the station with Escape, so nothing can be asked of it afterwards.
 */
#include "tools/e2e/station_fixture.h"

#include <algorithm>
#include <chrono>
#include <regex>

namespace e2e {

// Sums the three places because the same outage may be reported by any of them: one 120 line and
// two 820 lines give 3.
int linkErrors(const std::string& err) {
  int n = 0;
  for (const char* place : {"IN RIGA  120 ", "IN RIGA  820 ", "IN RIGA  830 "})
    for (size_t at = err.find(place); at != std::string::npos; at = err.find(place, at + 1)) ++n;
  return n;
}

void StationTest::SetUp() {
  // The skip returns from this function only, so an overriding SetUp must look at IsSkipped()
  // before it goes on.
  if (!fileExists(TMUX_PROGRAM)) GTEST_SKIP() << "tmux is missing (make deps installs it)";
}

void StationTest::needFaketime() {
  if (!fileExists(FAKETIME_LIBRARY)) GTEST_SKIP() << "libfaketime is missing (make deps installs it)";
}

bool StationTest::mainScreenShown(double seconds) {
  return waitFor([&] { return contains(rig.screen(), "Mi colleghero'"); }, seconds);
}

bool StationTest::logHas(const std::string& text, double seconds) {
  // Reads the whole log again at each try, so a text left by an earlier call satisfies it at once.
  return waitFor([&] { return contains(file("KVT.LOG"), text); }, seconds);
}

// Waits for each prompt before typing its answer, since a key sent early would reach the wrong
// question.
void StationTest::queueMessage(const std::string& subject, const std::vector<std::string>& lines) {
  rig.keys("m");
  ASSERT_TRUE(rig.waitScreen("Invio Messaggio a chi", 10)) << rig.screenDump();
  rig.typeLine("iw2xyz");
  ASSERT_TRUE(rig.waitScreen("Oggetto", 5));
  rig.typeLine(subject);
  ASSERT_TRUE(rig.waitScreen("Privato(P/RETURN)", 5));
  rig.typeLine("P");
  ASSERT_TRUE(rig.waitScreen("BBS", 5));
  // An empty answer keeps the BBS already selected.
  rig.typeLine("");
  ASSERT_TRUE(rig.waitScreen("termina con '.'", 5)) << rig.screenDump();
  for (const std::string& line : lines) rig.typeLine(line);
  // A lone dot ends the text, so none of the lines passed in may be just ".".
  rig.typeLine(".");
  ASSERT_TRUE(rig.waitScreen("salvato!", 5)) << rig.screenDump();
}

void StationTest::expectSimEvents(const std::vector<std::string>& events) {
  // One snapshot with no waiting: the caller must first wait for the last event it lists.
  const std::string sim = rig.simLog();
  size_t at = 0;
  for (const std::string& e : events) {
    const size_t found = sim.find(e, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << e << "\n" << sim;
    at = found;
  }
}

void StationTest::expectMidLineLossEndsTheCall() {
  ASSERT_TRUE(rig.waitSimLog("link lost (mid-line)", 90)) << rig.screenDump() << rig.simLog();
  const auto lost = std::chrono::steady_clock::now();
  ASSERT_TRUE(logHas("*** DISCONNECTED", 20)) << rig.screenDump() << file("KVT.LOG");
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - lost).count();
  // Tighter than the 20 s wait above, so a slow end fails here with its measured time.
  EXPECT_LT(took, 5) << "seconds from the lost link to the end of the call";
  ASSERT_TRUE(mainScreenShown(20)) << rig.screenDump();
  const std::string log = file("KVT.LOG");
  size_t lines = 0;
  for (size_t at = log.find("*** DISCONNECTED"); at != std::string::npos; at = log.find("*** DISCONNECTED", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_FALSE(contains(log, "Time out")) << log;
  // The line says the link's own words, nothing of the cut line glued on.
  EXPECT_TRUE(std::regex_search(log, std::regex("\\r\\n\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d \\*\\*\\* DISCONNECTED\\r\\n")))
      << log;
  // The cut read (10231, local 2) is not live: its text is gone, it waits.
  EXPECT_FALSE(fileExists(rig.path("MSG2.DAT")));
  const auto idx = readIndex(rig.path("KVT.MES"));
  // Guards idx[1]: position n holds local number n + 1, so local 2 is at 1.
  ASSERT_GE(idx.size(), 2u);
  EXPECT_EQ(idx[1].status, "D");
  EXPECT_TRUE(fileExists(rig.path("RFIW2BSR"))) << log << rig.simLog();
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

void StationTest::expectARelistedMessageReadWholeIsStoredOnce() {
  ASSERT_TRUE(rig.waitSimLog("link lost (closed)", 90)) << rig.screenDump() << rig.simLog();
  ASSERT_TRUE(logHas("*** DISCONNECTED", 20)) << rig.screenDump() << file("KVT.LOG");
  ASSERT_TRUE(mainScreenShown(20)) << rig.screenDump();
  // Read whole: 10231 and 1024 (local 2 and 3); cut off: 987 (4).
  auto idx = readIndex(rig.path("KVT.MES"));
  // The control record and three messages, local 2 to 4.
  ASSERT_EQ(idx.size(), 4u);
  EXPECT_NE(idx[1].status, "D");
  EXPECT_NE(idx[2].status, "D");
  EXPECT_EQ(idx[3].status, "D");

  // Marks where the first call's log ends; without it the first call's "bbs closes the link" or
  // reads could pass for the second's.
  const size_t before = rig.simLog().size();
  rig.moveClock("@2024-03-10 11:29:56");
  ASSERT_TRUE(waitFor([&] { return rig.simLog().find("bbs closes the link", before) != std::string::npos; }, 120))
      << rig.screenDump() << rig.simLog();
  ASSERT_TRUE(mainScreenShown(20)) << rig.screenDump();
  const std::string second = rig.simLog().substr(before);
  // The BBS listed the three again; only the one cut off was asked for.
  EXPECT_TRUE(contains(second, "list")) << second;
  EXPECT_TRUE(contains(second, "read 987")) << second;
  EXPECT_FALSE(contains(second, "read 10231")) << second;
  EXPECT_FALSE(contains(second, "read 1024")) << second;
  idx = readIndex(rig.path("KVT.MES"));
  std::vector<std::string> live;
  // Starts at 1 because the first record is no message.
  for (size_t n = 1; n < idx.size(); ++n) {
    if (idx[n].status != "D") live.push_back(trimRight(idx[n].title));
  }
  // Sorted so that index order doesn't matter; a message stored twice would still show as a fourth
  // title.
  std::sort(live.begin(), live.end());
  EXPECT_EQ(live, (std::vector<std::string>{"Passaggi AO-7 e AO-27 del", "Riunione di sezione ARI M",
                                            "Sked domenica 144.800"}))
      << file("KVT.LOG");
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

void StationTest::expectADeadFarEndEndsTheCallWithItsReason(double seconds) {
  ASSERT_TRUE(rig.waitSimLog("bbs tnc gone", 90)) << rig.screenDump() << rig.simLog();
  const auto gone = std::chrono::steady_clock::now();
  ASSERT_TRUE(logHas("*** retry count exceeded", seconds)) << rig.screenDump() << file("KVT.LOG");
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count();
  // The same limit bounds the wait and the measured time, so the caller sets it from the link's
  // own retries.
  EXPECT_LT(took, seconds) << "seconds from the far end gone to the end of the call";
  ASSERT_TRUE(mainScreenShown(20)) << rig.screenDump();
  const std::string log = file("KVT.LOG");
  EXPECT_FALSE(contains(log, "Time out")) << log;
  // The reason on a line of its own, nothing of the cut line glued to it.
  EXPECT_TRUE(
      std::regex_search(log, std::regex("\\r\\n\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d \\*\\*\\* retry count exceeded\\r\\n")))
      << log;
  // The cut read (10231, local 2) is not live; it waits for the next call.
  EXPECT_FALSE(fileExists(rig.path("MSG2.DAT")));
  EXPECT_TRUE(fileExists(rig.path("RFIW2BSR"))) << log << rig.simLog();
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

void StationTest::expectTrafficTableThenKvtCan() {
  ASSERT_TRUE(mainScreenShown()) << rig.screenDump();
  // Rows of the table carry the sources' calls.
  ASSERT_TRUE(waitFor([&] {
    const std::string s = rig.screen();
    return contains(s, "IW2ABC") || contains(s, "IK2XYZ-1") || contains(s, "I2KFX");
  }, 30)) << rig.screenDump();
  rig.keys("Escape");
  // KVT.CAN is read only once the station has ended, as Escape is what leaves the rows there.
  ASSERT_TRUE(rig.waitKvtEnded(10));
  const auto rows = readLines(rig.path("KVT.CAN"));
  ASSERT_FALSE(rows.empty());
  // The number is four wide and must end in a digit: "   7" passes, four blanks don't.
  const std::regex row(R"([A-Z0-9-]{1,9} +[A-Z0-9,*-]{1,9} +[ 0-9]{3}[0-9] [A-Za-z ]{5}\d\d:\d\d:\d\d)");
  for (const auto& r : rows) EXPECT_TRUE(std::regex_match(r, row)) << "'" << r << "'";
  // Reading the last character relies on the check above that the file has rows.
  EXPECT_EQ(readFile(rig.path("KVT.CAN")).back(), '\n');
}

void StationTest::expectRefusedPortLine(const std::string& line) {
  SCOPED_TRACE(line);
  // Being static, this has no fixture rig and builds its own; no simulator is started, as the
  // station must stop at the line itself.
  Rig r;
  r.writeLines("KVT.CNF", {line, "H TNC=K BEEP=N MYCALL=IW2E2E", "* fine"});
  r.writeSchedule("IW2BSR", "", kCallMmss, "FBB");
  r.writeHelp();
  ASSERT_TRUE(r.startKvt());
  ASSERT_TRUE(r.waitKvtEnded(10)) << r.screenDump();
  const std::string err = readFile(r.path("KVT.ERR"));
  EXPECT_TRUE(contains(err, "IN RIGA  110")) << err;
}

}  // namespace e2e
