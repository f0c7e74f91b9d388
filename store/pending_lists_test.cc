/*
 * Checks how selecting a schedule entry fills the table of message numbers and opens the request
 * lists, and how the end of the message phase trims the "MF" file. The fixture's kit holds the
 * schedule, the directory and the pending state that the calls share. Tests put list files there,
 * select an entry by its number counted from 1, and move pendingSendIndex by hand in place of real
 * sending. finish() then works from that index and the file, so it needs a select() before it.
 */
#include "store/pending_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_places.h"
#include "core/test_files.h"
#include "store/test_kit.h"
#include "platform/errors.h"
#include "store/message_index.h"

namespace kvt {
namespace {

ScheduleEntry entry(const std::string& call, const std::string& node, const std::string& software) {
  ScheduleEntry e;
  e.bbsCall = call;
  e.node = node;
  e.callMinSec = "1500";
  e.software = software;
  e.fromHour = "08";
  e.toHour = "20";
  return e;
}

// Writes each number as the program itself does when it rewrites the file, so the same helper
// gives both the input and the exact bytes expected back.
std::string mfLines(std::initializer_list<int> numbers) {
  std::string out;
  for (int n : numbers) out += " " + std::to_string(n) + " \r\n";
  return out;
}

class Selecting : public ::testing::Test {
 protected:
  // The entries differ where tests need it: the second has a node and the ">" prompt, the third a
  // call longer than six characters. Software names carry their padding blanks in both profiles
  // and entries.
  Selecting() {
    SoftwareProfile fbb;
    fbb.name = "FBB     ";
    fbb.promptText = "BBS>";
    SoftwareProfile mbl;
    mbl.name = "MBL     ";
    mbl.promptText = ">";
    t.config.profiles = {fbb, mbl};
    t.schedule.entries = {entry("IK2XYZ  ", "", "FBB     "), entry("I1ABC   ", "IR2NOD  ", "MBL     "),
                                  entry("IW2BSR-1", "", "FBB     "), entry("IK3AAA  ", "", "FBB     ")};
    t.schedule.entryCount = 4;
    t.dir.put("KVT.MES", "\r\n");
  }
  // Slot 0 is not used: pendingLoadIndex is the last filled slot, so an index of 3 gives slots 1
  // to 3 and an index of 0 an empty vector.
  std::vector<int> loaded() const {
    const PendingList& p = t.pending;
    return std::vector<int>(p.pendingNumbers.begin() + 1, p.pendingNumbers.begin() + 1 + p.pendingLoadIndex);
  }
  // The number goes in unchecked, so that a test can pass one outside the schedule and see
  // selectEntry wrap it.
  EntrySelection select(int entryNumber) {
    t.schedule.currentEntry = entryNumber;
    return selectEntry(t.schedule, t.config, t.files, t.journal, t.pending, t.profile, t.promptText, t.messageBase);
  }
  bool finish() {
    return finishPendingList(t.schedule, t.files, t.journal, t.pending, {});
  }
  StoreKit t;
};

TEST(ListFileName, SixCharactersOfTheCallWithoutTrailingBlanks) {
  EXPECT_EQ(listFileName("MF", "IK2XYZ  "), "MFIK2XYZ");
  EXPECT_EQ(listFileName("DF", "IW2BSR-1"), "DFIW2BSR");
  EXPECT_EQ(listFileName("UF", "I1ABC   "), "UFI1ABC");
  EXPECT_EQ(listFileName("MF", "I1A"), "MFI1A");
}

// With four entries, 5 is one past the end and becomes 1, while 0 is one before the start and
// becomes 4.
TEST_F(Selecting, StepsWrapAroundTheSchedule) {
  select(5);
  EXPECT_EQ(t.schedule.currentEntry, 1);
  select(0);
  EXPECT_EQ(t.schedule.currentEntry, 4);
}

TEST_F(Selecting, LoadsTheMessageQueueAndOpensTheRequestLists) {
  t.dir.put("MFI1ABC", mfLines({12, 7, 30}));
  // The name is in lower case on purpose: the list must still be found for the call "I1ABC   ".
  t.dir.put("dfi1abc", "file.txt\r\n");
  const EntrySelection chosen = select(2);
  EXPECT_TRUE(chosen.profileFound);
  // The numbers keep the order of the file; they are not sorted.
  EXPECT_EQ(loaded(), (std::vector<int>{12, 7, 30}));
  EXPECT_EQ(t.pending.pendingSendIndex, 1);
  EXPECT_FALSE(t.pending.messagesDone);
  EXPECT_FALSE(t.pending.downloadsDone);
  EXPECT_TRUE(t.pending.downloadList);
  EXPECT_TRUE(t.pending.uploadsDone);
  EXPECT_FALSE(t.pending.uploadList);
  EXPECT_EQ(t.promptText, ">");
  EXPECT_EQ(t.profile, &t.config.profiles[1]);
  EXPECT_EQ(chosen.viaText, ") Via IR2NOD  ");
  // A missing list is nothing queued, no error.
  EXPECT_FALSE(t.dir.exists("KVT.ERR")) << t.dir.contents("KVT.ERR");
}

// The station ends every queue line with CR LF: a last line with no line
// end is an append a crash cut short (" 95" torn to " 9") and is not read.
// Lines ended by LF alone (written by hand) are read, the last one too.
TEST_F(Selecting, ATornLastQueueLineIsNotRead) {
  // Each row pairs the bytes of an "MF" and a "DF" file with what must be read from them. A CR
  // alone is enough to end the last line, as is a Ctrl-Z, so 95 counts in both rows.
  struct Case {
    const char* mf;
    std::vector<int> loaded;
    const char* df;
    std::vector<std::string> requests;
  } cases[] = {
      {" 12 \r\n 9", {12}, "A.TXT\r\nB.T", {"A.TXT"}},
      {" 9", {}, "B.T", {}},
      {" 12 \r\n 95 \r", {12, 95}, "A.TXT\r\nB.TXT\r", {"A.TXT", "B.TXT"}},
      {" 12 \n 95 \n", {12, 95}, "A.TXT\nB.TXT\n", {"A.TXT", "B.TXT"}},
      {" 12 \r\n 95 \x1a", {12, 95}, "A.TXT\r\nB.TXT\x1a", {"A.TXT", "B.TXT"}},
  };
  for (const Case& c : cases) {
    t.dir.put("MFI1ABC", c.mf);
    t.dir.put("DFI1ABC", c.df);
    select(2);
    EXPECT_EQ(loaded(), c.loaded) << c.mf;
    std::vector<std::string> requests;
    // A null list and an open one with nothing in it both pass as no requests, which is what the
    // row with just "B.T" expects.
    if (TextReader* list = t.pending.downloadList.get()) {
      while (!list->atEnd()) requests.push_back(list->nextLine());
    }
    EXPECT_EQ(requests, c.requests) << c.df;
  }
}

TEST_F(Selecting, AnEntryWithoutListsHasEveryPhaseDone) {
  // Set to false first, so that the true expected below must come from the selection and not from
  // an earlier state.
  t.pending.messagesDone = false;
  const EntrySelection chosen = select(1);
  EXPECT_TRUE(t.pending.messagesDone);
  EXPECT_TRUE(t.pending.downloadsDone);
  EXPECT_TRUE(t.pending.uploadsDone);
  EXPECT_TRUE(loaded().empty());
  // Without a node the text is a ")" and 13 blanks: 14 characters, the same width as ") Via IR2NOD
  // ".
  EXPECT_EQ(chosen.viaText, ")" + std::string(13, ' '));
  EXPECT_EQ(t.promptText, "BBS>");
}

TEST_F(Selecting, ReselectingLoadsOnlyTheNewEntrysQueue) {
  t.dir.put("MFIK2XYZ", mfLines({2, 3}));
  t.dir.put("MFI1ABC", mfLines({9}));
  select(1);
  // Marks the first number as sent, but without finish() the file still holds it. Selecting the
  // entry again therefore brings back both 2 and 3 and puts the index back to 1.
  t.pending.pendingSendIndex = 2;
  select(2);
  EXPECT_EQ(loaded(), (std::vector<int>{9}));
  select(1);
  EXPECT_EQ(loaded(), (std::vector<int>{2, 3}));
  EXPECT_EQ(t.pending.pendingSendIndex, 1);
}

TEST_F(Selecting, SavesTheSelectionWithACountOfZero) {
  // A count other than 0, so that the 0 checked at the end is known to have been stored by the
  // selection.
  t.messageBase.setTransferCount(9);
  select(3);
  const std::string control = t.dir.contents("KVT.MES");
  // Stops the test here if the record is short, since the four bytes read next end at offset 80.
  ASSERT_GE(control.size(), 80u);
  // The selected entry, 3, is the byte at offset 78. The length is given because the literal holds
  // NUL bytes, at which a plain C string would end.
  EXPECT_EQ(control.substr(76, 4), std::string("\x00\x00\x03\x00", 4));
  EXPECT_EQ(control.substr(0, 2), "\r\n");
  EXPECT_EQ(t.messageBase.transferCount(), 0);
}

// The verdict goes back to the caller, which ends the program (app's
// start-up and main-loop tests show "Software non previsto!" and the stop).
TEST_F(Selecting, SoftwareWithoutProfileIsTheCallersToStopFor) {
  // Index 3 of the vector is entry 4 of the schedule.
  t.schedule.entries[3].software = "JNOS    ";
  // A good selection first leaves a profile and the prompt "BBS>", so the null and the empty text
  // below show that the failed one clears them. The count is set after it, because this selection
  // stores 0.
  select(1);
  t.messageBase.setTransferCount(5);
  const EntrySelection chosen = select(4);
  EXPECT_FALSE(chosen.profileFound);
  EXPECT_EQ(t.profile, nullptr);
  EXPECT_EQ(t.promptText, "");
  EXPECT_EQ(t.messageBase.transferCount(), 5);  // nothing stored for the entry
  EXPECT_TRUE(hasPlace(t.dir.contents("KVT.ERR"), place::kNoProfile)) << t.dir.contents("KVT.ERR");
  EXPECT_STREQ(kNoProfileMessage, "Software non previsto!");
}

TEST_F(Selecting, ALongQueueLoadsTwentyAndKeepsTheRestForLater) {
  std::string mf;
  // Numbers 2 to 26 are 25 lines: the table takes 2 to 21 and the other five stay in the file
  // alone.
  for (int n = 2; n <= 26; ++n) mf += mfLines({n});
  t.dir.put("MFIK2XYZ", mf);
  select(1);
  ASSERT_EQ(t.pending.pendingLoadIndex, 20);
  EXPECT_EQ(loaded().back(), 21);

  // The message phase sent all twenty: they leave the file, the next five
  // come into the table.
  t.pending.pendingSendIndex = 21;
  EXPECT_TRUE(finish());
  EXPECT_EQ(t.dir.contents("MFIK2XYZ"), mfLines({22, 23, 24, 25, 26}));
  EXPECT_EQ(loaded(), (std::vector<int>{22, 23, 24, 25, 26}));
  EXPECT_EQ(t.pending.pendingSendIndex, 1);

  // Slots 1 to 5 are sent, which empties the file: it is deleted, and false says there is nothing
  // more to send.
  t.pending.pendingSendIndex = 6;
  EXPECT_FALSE(finish());
  EXPECT_FALSE(t.dir.exists("MFIK2XYZ"));
  EXPECT_NE(t.dir.contents("KVT.LOG").find(" KILL MFIK2XYZ\r\n"), std::string::npos);
  // Searches again from just past the first "KILL": there must be one, as the earlier finish()
  // rewrote the file and did not delete it.
  EXPECT_EQ(t.dir.contents("KVT.LOG").find("KILL", t.dir.contents("KVT.LOG").find("KILL") + 1), std::string::npos);
}

TEST_F(Selecting, NumbersQueuedDuringThePhaseStayInTheFile) {
  // The blank line at the end must not be loaded as a number.
  t.dir.put("MFIK2XYZ", mfLines({4, 5}) + "\r\n");
  select(1);
  EXPECT_EQ(loaded(), (std::vector<int>{4, 5}));
  // A message composed meanwhile was appended to the file.
  t.dir.put("MFIK2XYZ", mfLines({4, 5, 8}));
  // Slots 1 and 2, numbers 4 and 5, are sent. The 8 was never in the table, so finish() has to
  // find it by reading the file again.
  t.pending.pendingSendIndex = 3;
  EXPECT_TRUE(finish());
  EXPECT_EQ(t.dir.contents("MFIK2XYZ"), mfLines({8}));
  EXPECT_EQ(loaded(), (std::vector<int>{8}));
}

TEST_F(Selecting, AQueueWithNothingSentIsLeftAsItIs) {
  t.dir.put("MFIK2XYZ", mfLines({4}));
  select(1);
  // With the index at 1 the range of sent slots, 1 to 0, is empty, so no number may leave the
  // file.
  t.pending.pendingSendIndex = 1;  // the call ended before sending
  EXPECT_FALSE(finish());
  EXPECT_EQ(t.dir.contents("MFIK2XYZ"), mfLines({4}));
}

}  // namespace
}  // namespace kvt
