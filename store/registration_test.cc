#include "store/registration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "core/test_files.h"
#include "core/error_places.h"
#include "store/test_kit.h"
#include "platform/errors.h"
#include "platform/faulty_files.h"
#include "store/database_check.h"
#include "store/message_index.h"
#include "store/test_profile.h"
#include "store/test_registration.h"

namespace kvt {
namespace {

using Record = RecordFile::Record;

const std::string kLine = "12345 B   1234 TUTTI   @ITA   IW2BSR  Riunione di sezione a Milano sabato";

std::string bytesAt(const std::string& file, size_t offset, size_t count) { return file.substr(offset, count); }

class Registering : public ::testing::Test {
 protected:
  Registering() {
    t.clock.setWall(WallTime{2026, 3, 5, 14, 7, 30});
    t.dir.put("KVT.MES", "\r\n");
    useProfile(listTestProfile());
    beginReading(t, "IW2BSR  ");
  }
  void useProfile(const SoftwareProfile& p) {
    profile = p;
    t.profile = &profile;
    t.promptText = p.promptText;
  }
  void registerLine(const std::string& line) {
    registerHeader(t, line, line.substr(0, 5));
  }
  std::string record(int n) { return t.dir.contents("KVT.MES").substr(static_cast<size_t>(n - 1) * 128, 128); }

  StoreKit t;
  SoftwareProfile profile;
};

TEST_F(Registering, FirstHeaderOfANewIndexMatchesTheLayoutByteForByte) {
  registerLine(kLine);

  // Header 2 built by hand: fields from the list columns, the last three
  // fields and the reserved bytes as record 1 held them (zeros). It is not
  // live ("D") until its text is stored whole.
  auto putIn = [](Record& r, size_t at, std::string_view s) { std::memcpy(r.data() + at, s.data(), s.size()); };
  Record h{};
  auto put = [&](size_t at, std::string_view s) { putIn(h, at, s); };
  put(0, "D");
  put(1, "B ");
  put(3, "IW2BSR  ");
  put(11, "TUTTI   ");
  put(19, "@ITA    ");
  put(27, "05/03/26");
  put(35, "14:07");
  put(40, "Riunione di sezione a Mil");
  put(65, std::string("\x00\x00\x00\x40", 4));  // 2.0f
  put(69, "  1234");
  EXPECT_EQ(record(2), std::string(h.begin(), h.end()));

  // Record 1: text fields blank, lastNumber 2, dirtyFlag "1".
  Record c{};
  std::memset(c.data(), ' ', 65);
  putIn(c, 65, std::string("\x00\x00\x00\x40", 4));
  putIn(c, 69, "      ");
  putIn(c, 75, "1");
  EXPECT_EQ(record(1), std::string(c.begin(), c.end()));

  EXPECT_EQ(t.reg.listIndex, 2);
  EXPECT_EQ(t.reg.localNumbers[1], 2);
  EXPECT_EQ(t.reg.bbsNumbers[1], "12345");
  EXPECT_NE(t.dir.contents("KVT.LOG").find(" Registro testata messaggio  212345\r\n"), std::string::npos);
}

TEST_F(Registering, NumbersFollowLastNumberAndKeepTheControlFields) {
  Record c{};
  std::memset(c.data(), ' ', 75);
  const float last = 41;
  std::memcpy(c.data() + 65, &last, 4);
  c[75] = '0';
  c[76] = 7;   // transferCount 7
  c[78] = 3;   // scheduleIndex 3
  c[90] = 0x5A;
  // lastNumber 41 over a file of 41 records.
  t.dir.put("KVT.MES", std::string(c.begin(), c.end()) + std::string(40 * 128, '\0'));

  registerLine(kLine);
  registerLine("  123 P  98765 I1ABC   @IK2XY IW2BSR  Saluti");
  const std::string h43 = record(43);
  EXPECT_EQ(bytesAt(h43, 65, 4), std::string("\x00\x00\x2c\x42", 4));  // 43.0f
  EXPECT_EQ(bytesAt(h43, 69, 6), " 98765");
  EXPECT_EQ(bytesAt(h43, 76, 4), std::string("\x07\x00\x03\x00", 4));
  EXPECT_EQ(static_cast<uint8_t>(h43[90]), 0x5A);
  const std::string c1 = record(1);
  EXPECT_EQ(bytesAt(c1, 65, 4), std::string("\x00\x00\x2c\x42", 4));
  EXPECT_EQ(bytesAt(c1, 75, 5), std::string("1\x07\x00\x03\x00", 5));
  EXPECT_EQ(static_cast<uint8_t>(c1[90]), 0x5A);
  EXPECT_EQ(t.reg.localNumbers[2], 43);
  EXPECT_EQ(t.reg.bbsNumbers[2], "  123");
}

TEST_F(Registering, RoutingWithoutItsOwnColumn) {
  useProfile(listTestProfile(0));
  struct Case {
    std::string line;
    std::string to, atBbs;
  };
  const Case cases[] = {
      // The addressee runs straight into "@" and a five-character BBS.
      {"12345 B   1234 I1ABC@IK2XY    IW2BSR  Titolo", "I1ABC   ", "@IK2XY  "},
      // No "@": seven characters at the to column, routing blank.
      {"12346 B   1234 I1ABCDEFGH     IW2BSR  Titolo", "I1ABCDE ", "        "},
  };
  int n = 2;
  for (const Case& c : cases) {
    registerLine(c.line);
    const std::string h = record(n++);
    EXPECT_EQ(bytesAt(h, 11, 8), c.to) << c.line;
    EXPECT_EQ(bytesAt(h, 19, 8), c.atBbs) << c.line;
  }
}

TEST_F(Registering, AnAtBeforeTheToColumnKeepsTheSevenCharacterTo) {
  useProfile(listTestProfile(0));
  registerLine("1234@ B   1234 I1ABCDEFGH     IW2BSR  Titolo");
  const std::string h = record(2);
  EXPECT_EQ(bytesAt(h, 11, 8), "I1ABCDE ");
  EXPECT_EQ(bytesAt(h, 19, 8), "@ B     ");
  EXPECT_NE(t.dir.contents("KVT.ERR").find(" ERRORE  5  IN RIGA  7010 "), std::string::npos);
}

TEST_F(Registering, AFifthDigitIsRefusedWithOneErrorLine) {
  Record c{};
  std::memset(c.data(), ' ', 80);
  const float last = 9999;
  std::memcpy(c.data() + 65, &last, 4);
  const std::string index = std::string(c.begin(), c.end()) + std::string(9998 * 128, '\0');
  t.dir.put("KVT.MES", index);
  registerLine(kLine);
  registerLine("  123 P  98765 I1ABC   @IK2XY IW2BSR  Saluti");
  EXPECT_EQ(t.dir.contents("KVT.MES"), index);
  EXPECT_EQ(t.reg.listIndex, 1);
  // Both stay on the list of messages still to read from this BBS.
  EXPECT_EQ(t.dir.contents("RFIW2BSR"), lines({"0:12345:" + kLine, "0:  123:  123 P  98765 I1ABC   @IK2XY IW2BSR  Saluti"}));
  const std::string err = t.dir.contents("KVT.ERR");
  EXPECT_NE(err.find(" ERRORE  6  IN RIGA  7030 "), std::string::npos) << err;
  EXPECT_EQ(err.find("7030", err.find("7030") + 4), std::string::npos) << err;
}

TEST(RegisteringFailures, AHeaderThatCannotBeWrittenTakesNoSlot) {
  StoreKit t;
  FaultyFiles& faulty = t.files;
  SoftwareProfile p = listTestProfile();
  t.profile = &p;
  t.promptText = p.promptText;
  // A batch already open (dirtyFlag "1", lastNumber 5 over five records):
  // the header write is the first write to the index and it fails.
  Record c{};
  std::memset(c.data(), ' ', 80);
  const float last = 5;
  std::memcpy(c.data() + 65, &last, 4);
  c[75] = '1';
  const std::string before = std::string(c.begin(), c.end()) + std::string(4 * 128, ' ');
  t.dir.put("KVT.MES", before);
  faulty.failWrite("KVT.MES", kErrDiskFull, 1);
  registerHeader(t, kLine, "12345");
  EXPECT_EQ(t.reg.listIndex, 1);
  EXPECT_EQ(t.dir.contents("KVT.MES"), before);
  EXPECT_NE(t.dir.contents("KVT.ERR").find(" ERRORE  61  IN RIGA  7010 "), std::string::npos);
  // It waits, without a number, for the next call.
  ASSERT_EQ(t.reg.waiting.size(), 1u);
  EXPECT_EQ(t.reg.waiting[0].local, 0);
  // The next line gets the number that failed.
  registerHeader(t, "  123" + kLine.substr(5), "  123");
  EXPECT_EQ(t.reg.localNumbers[1], 6);
}

class ReadingPhase : public Registering {
 protected:
  ReadingPhase() {
    registerLine(kLine);                                            // 2
    registerLine("  123 P  98765 I1ABC   @IK2XY IW2BSR  Saluti");  // 3
  }
  void line(const std::string& text) {
    readBodyLine(t, text);
  }
  const std::string prompt = "de IK2XYZ-BBS>";
};

TEST_F(ReadingPhase, AnExistingTextFileIsMovedAsideNotOverwritten) {
  t.dir.put("MSG2.DAT", "vecchio\r\n");
  t.dir.put("MSG2.OLD", "ancora piu vecchio\r\n");
  line(prompt);
  line("nuovo");
  line(prompt);
  EXPECT_EQ(t.dir.contents("MSG2.DAT"), "nuovo\r\n");
  EXPECT_EQ(t.dir.contents("MSG2.OLD"), "ancora piu vecchio\r\n");
  EXPECT_EQ(t.dir.contents("MSG2.O01"), "vecchio\r\n");
  EXPECT_NE(t.dir.contents("KVT.ERR").find(" ERRORE  58  IN RIGA  7040 "), std::string::npos);
}

TEST_F(ReadingPhase, TheTextOfAMessageIsOnDiskWhenTheNextIsAskedFor) {
  line(prompt);
  line("Testo uno");
  line(prompt);
  // MSG2.DAT is complete and closed; MSG3.DAT is the one open.
  EXPECT_EQ(t.dir.contents("MSG2.DAT"), "Testo uno\r\n");
  EXPECT_EQ(t.reg.messageFileName, "MSG3.DAT");
}

// A call reads two messages whole and breaks during the third; the BBS,
// still in that call's session, lists all three again: only the third is
// stored, by the next call and after a restart alike.
TEST(RegisteringAgain, MessagesReadWholeInABrokenCallAreNotStoredAgain) {
  const std::vector<std::string> list = {"  106 B     10 TUTTI   @ITA   IW2BSR  Sei",
                                         "  105 B     10 TUTTI   @ITA   IW2BSR  Cinque",
                                         "  104 B     10 TUTTI   @ITA   IW2BSR  Quattro"};
  const std::string prompt = "de IK2XYZ-BBS>";
  for (const bool restarted : {false, true}) {
    StoreKit t;
    t.clock.setWall(WallTime{2026, 3, 5, 14, 7, 30});
    t.dir.put("KVT.MES", "\r\n");
    SoftwareProfile profile = listTestProfile();
    t.profile = &profile;
    t.promptText = profile.promptText;
    beginReading(t, "IW2BSR  ");
    for (const std::string& l : list) registerHeader(t, l, l.substr(0, 5));
    for (const char* l : {prompt.c_str(), "testo sei", prompt.c_str(), "testo cinque", prompt.c_str(), "testo qu"}) {
      readBodyLine(t, l);
    }
    abandonMessageText(t);  // the link is lost
    if (restarted) t.reg = Registration{};

    t.messageBase.open(place::kListIndexOpen, {});
    beginReading(t, "IW2BSR  ");
    for (const std::string& l : list) registerHeader(t, l, l.substr(0, 5));
    // Slots: 104 waiting from the broken call, nothing else.
    EXPECT_EQ(t.reg.listIndex, 2) << restarted;
    EXPECT_EQ(t.reg.bbsNumbers[1], "  104") << restarted;
    ControlRecord c;
    {
      std::unique_ptr<RecordFile> index;
      ASSERT_EQ(t.dir.openRecords(kIndexName, index), 0);
      ASSERT_EQ(readControl(*index, c), 0);
    }
    EXPECT_EQ(lastNumberOf(c), 4) << restarted;  // 2, 3 and 4: no header twice
  }
}

// A crash at any write of a whole list-and-read session: the disk holds the
// writes made before it and none after (the disk-full limit stands in for the
// end of the process). The next start-up's check must leave no live header
// without its text.
TEST(RegisteringCrash, EveryCrashPointLeavesARepairableIndex) {
  const std::vector<std::string> session = {
      "12345 B   1234 TUTTI   @ITA   IW2BSR  Uno", "  123 P  98765 I1ABC   @IK2XY IW2BSR  Due", "de IK2XYZ-BBS>", "",
      "testo uno", "de IK2XYZ-BBS>", "testo due", "de IK2XYZ-BBS>"};
  int64_t total = -1;
  for (int64_t limit = 0; total < 0 || limit <= total; limit += 23) {
    StoreKit t;
    t.dir.put("KVT.MES", "\r\n");
    FaultyFiles& faulty = t.files;
    SoftwareProfile p = listTestProfile();
    t.profile = &p;
    t.promptText = p.promptText;
    if (total >= 0) faulty.diskFullAfter(limit);
    // The session's phase, as the call steps through it.
    enum class Phase { Listing, Reading, Done } phase = Phase::Listing;
    t.messageBase.open(place::kListIndexOpen, {});
    for (const std::string& line : session) {
      if (phase == Phase::Listing) {
        if (line.find(p.promptText) != std::string::npos) {
          t.messageBase.letGo();
          phase = Phase::Reading;
          if (readBodyLine(t, line) == ReadStep::LastRead) phase = Phase::Done;
          continue;
        }
        registerHeader(t, line, line.substr(0, 5));
      } else if (phase == Phase::Reading) {
        if (readBodyLine(t, line) == ReadStep::LastRead) phase = Phase::Done;
      }
    }
    if (total < 0) {
      total = faulty.bytesWritten();  // the first run, without a limit, measures the session
      ASSERT_EQ(t.dir.contents("MSG3.DAT"), "testo due\r\n");
      continue;
    }
    abandonMessageText(t);

    // The next start-up, on a disk with room again.
    faulty.heal();
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(t.files.openRecords(kIndexName, index), 0);
    ControlRecord c;
    ASSERT_EQ(readControl(*index, c), 0);
    if (c.dirtyFlag == "1") checkDatabase(t.screen, t.files, t.journal, *index);
    const size_t records = (t.dir.contents("KVT.MES").size() + 127) / 128;
    for (int n = 2; n <= static_cast<int>(records); ++n) {
      MessageHeader h;
      ASSERT_EQ(readHeader(*index, n, h), 0);
      EXPECT_TRUE(isDeleted(h) || t.dir.exists(messageFileName(n))) << "limit " << limit << ", header " << n;
      // A live header has its text whole.
      if (!isDeleted(h)) {
        EXPECT_EQ(t.dir.contents(messageFileName(n)), n == 2 ? "\r\ntesto uno\r\n" : "testo due\r\n");
      }
    }
  }
  EXPECT_GT(total, 0);
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

// A damaged ControlRecord: the records the file holds are the truth. No
// live header is overwritten, new messages follow the last record, the
// damage is logged once, and the check looks only at what the file holds.
TEST(DamagedControlRecord, TheRecordsInTheFileAreTheTruth) {
  struct Case {
    const char* name;
    float lastNumber;
  };
  const Case cases[] = {
      {"NaN", std::numeric_limits<float>::quiet_NaN()},
      {"negative", -3},
      {"infinite", std::numeric_limits<float>::infinity()},
      {"minus infinite", -std::numeric_limits<float>::infinity()},
      {"larger than the file", 5000},
      {"behind the file", 2},
      {"huge", 3e9f},
  };
  for (const Case& c : cases) {
    StoreKit t;
    t.dir.put("KVT.MES", "\r\n");
    SoftwareProfile p = listTestProfile();
    t.profile = &p;
    t.promptText = p.promptText;
    {
      std::unique_ptr<RecordFile> index;
      ASSERT_EQ(t.files.openRecords(kIndexName, index), 0);
      for (int n = 2; n <= 4; ++n) {
        MessageHeader h;
        h.number = static_cast<float>(n);
        h.title = "vivo " + std::to_string(n);
        ASSERT_EQ(writeHeader(*index, n, h), 0);
        t.dir.put(messageFileName(n), "testo\r\n");
      }
      ControlRecord control;
      control.number = c.lastNumber;
      control.dirtyFlag = "1";
      ASSERT_EQ(writeControl(*index, control), 0);
    }
    const std::string live = t.dir.contents("KVT.MES").substr(128);

    // The check at start-up: three headers looked at, none past the file.
    {
      std::unique_ptr<RecordFile> index;
      ASSERT_EQ(t.files.openRecords(kIndexName, index), 0);
      checkDatabase(t.screen, t.files, t.journal, *index);
    }
    EXPECT_EQ(t.dir.contents("KVT.MES").size(), 4u * 128) << c.name;
    EXPECT_EQ(t.dir.contents("KVT.MES").substr(128), live) << c.name;

    beginReading(t, "IW2BSR  ");
    registerHeader(t, kLine, "12345");
    registerHeader(t, "  123" + kLine.substr(5), "  123");
    EXPECT_EQ(t.dir.contents("KVT.MES").substr(128, 3 * 128), live) << c.name;
    EXPECT_EQ(t.reg.localNumbers[1], 5) << c.name;
    EXPECT_EQ(t.reg.localNumbers[2], 6) << c.name;
    ControlRecord after;
    {
      std::unique_ptr<RecordFile> index;
      ASSERT_EQ(t.files.openRecords(kIndexName, index), 0);
      ASSERT_EQ(readControl(*index, after), 0);
    }
    EXPECT_EQ(after.number, 6.0f) << c.name;

    // One line for the check and none for registration, whose number the
    // check had mended; nothing else.
    std::vector<std::string> errs = errLines(t.dir.contents("KVT.ERR"));
    ASSERT_EQ(errs.size(), 1u) << c.name;
    EXPECT_NE(errs[0].find(" ERRORE  63  IN RIGA  4660 "), std::string::npos) << c.name << ": " << errs[0];
  }
}

TEST(DamagedControlRecord, RegistrationLogsItOnceWithoutTheCheck) {
  StoreKit t;
  SoftwareProfile p = listTestProfile();
  t.profile = &p;
  t.promptText = p.promptText;
  Record c{};
  std::memset(c.data(), ' ', 80);
  const float last = 5000;
  std::memcpy(c.data() + 65, &last, 4);
  t.dir.put("KVT.MES", std::string(c.begin(), c.end()) + std::string(3 * 128, ' '));
  beginReading(t, "IW2BSR  ");
  for (const char* number : {"  101", "  102", "  103"}) registerHeader(t, number + kLine.substr(5), number);
  EXPECT_EQ(t.reg.localNumbers[1], 5);
  EXPECT_EQ(t.reg.localNumbers[3], 7);
  const std::vector<std::string> errs = errLines(t.dir.contents("KVT.ERR"));
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_NE(errs[0].find(" IN RIGA  7090 "), std::string::npos) << errs[0];
}

}  // namespace
}  // namespace kvt
