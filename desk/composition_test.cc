/*
 * Types an operator's answers into a fake desk, runs composeMessage and compares what it leaves
 * behind: the index KVT.MES, the message's text file, the queue file, the pending numbers in
 * memory and the screen. Each scenario builds its own FaultyDesk, so nothing passes from one to
 * the next. Clock, faults and keys have to be set before composeMessage, which goes through the
 * whole dialogue in a single call. Some checks read the index as raw bytes, which pins the layout
 * on disk as well as the decoded values.
 */
#include "desk/composition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/errors.h"
#include "desk/test_kit.h"
#include "core/error_places.h"
#include "desk/test_composition.h"

namespace kvt {
namespace {

using transfer_test::FaultyDesk;

// Puts a "|" after each trimmed row, so that a search for "|text|" matches only a row holding
// exactly that text. Row 1 has no bar before it.
std::string screenText(const Screen& s) {
  std::string out;
  for (int r = 1; r <= Screen::kRows; ++r) out += s.rowTrimmed(r) + "|";
  return out;
}

// The new header's bytes against the record layout of KVT.MES.
TEST(Composition, StoredHeaderFieldByField) {
  FaultyDesk f;
  f.clock.setWall(WallTime{2024, 3, 7, 14, 5, 9, 0});
  f.messageBase.open(place::kListIndexOpen, {});  // a list phase left open
  // The answers follow the order of the questions: recipient, subject, kind, destination. Subject
  // and kind are longer than their fields, so the cutting is tested too: "pippo" is stored as
  // "PI".
  f.keyboard.type("iw2bsr\rTest subject that is longer than twenty-five\rpippo\rik2bbs\r");
  f.keyboard.type("line one\r\"line, two\"\r.\r");
  EXPECT_TRUE(composeMessage(f));

  // The base was open when the composition began; it has to be closed again afterwards.
  EXPECT_FALSE(f.messageBase.isOpen());
  // The quotes around the second line are dropped, and the line with the final "." is not stored.
  EXPECT_EQ(f.dir.contents("MSG2.DAT"), "line one\r\nline, two\r\n");
  const std::string index = f.dir.contents("KVT.MES");
  // Two records of 128 bytes: the control record is record 1, so the first message becomes record
  // and number 2, starting at byte 128.
  ASSERT_EQ(index.size(), 256u);
  const std::string h = index.substr(128, 128);
  EXPECT_EQ(h.substr(0, 1), " ");
  EXPECT_EQ(h.substr(1, 2), "PI");
  // The sender is not among the typed answers; it comes from the desk's own setup.
  EXPECT_EQ(h.substr(3, 8), "IK2ABC  ");
  EXPECT_EQ(h.substr(11, 8), "IW2BSR  ");
  // The destination keeps the case it was typed in, unlike recipient, kind and subject, which are
  // stored in capitals.
  EXPECT_EQ(h.substr(19, 8), "@ik2bbs ");
  EXPECT_EQ(h.substr(27, 8), "07/03/24");
  EXPECT_EQ(h.substr(35, 5), "14:05");
  EXPECT_EQ(h.substr(40, 25), "TEST SUBJECT THAT IS LONG");
  float number = 0;
  std::memcpy(&number, h.data() + 65, 4);  // little-endian on this machine
  EXPECT_EQ(number, 2.0f);
  // Line ends count: "line one" gives 8 + 2 bytes and "line, two" 9 + 2, together 21,
  // right-aligned in six columns.
  EXPECT_EQ(h.substr(69, 6), "    21");
  // The ControlRecord's bytes as read (a new index: zeros after its CR LF).
  EXPECT_EQ(h.substr(75), std::string(53, '\0'));

  // The control record keeps its number at the same byte 65 as a header. The flag follows at byte
  // 75, after 65 blanks, 4 bytes of number and 6 more blanks.
  const std::string c = index.substr(0, 128);
  EXPECT_EQ(c.substr(0, 65), std::string(65, ' '));
  std::memcpy(&number, c.data() + 65, 4);
  EXPECT_EQ(number, 2.0f);
  EXPECT_EQ(c.substr(69, 6), std::string(6, ' '));
  EXPECT_EQ(c.substr(75, 1), "0");

  // The queue file's name does not follow the recipient: in the Dialogue test, messages to other
  // stations land in this same file.
  EXPECT_EQ(f.dir.contents("MFIW2BSR"), " 2 \r\n");
  // The pending numbers are filled from index 1, so the count is also the index of the newest one.
  EXPECT_EQ(f.pending.pendingLoadIndex, 1);
  EXPECT_EQ(f.pending.pendingNumbers[1], 2);
  const std::string shown = screenText(f.screen);
  EXPECT_NE(shown.find("|Digita il testo e  termina con '.'|"), std::string::npos);
  // The screen keeps the quotes as typed although the file has lost them, and the closing "." gets
  // a line number too.
  EXPECT_NE(shown.find("| 1 >line one| 2 >\"line, two\"| 3 >.|Messaggio  2  salvato!|"), std::string::npos);
  EXPECT_EQ(f.stamps.date, "07/03/24");
  EXPECT_FALSE(f.dir.exists("KVT.ERR"));
}

// A message composed after a call that ended in the middle of its reading
// leaves the batch open, so the next start-up still runs the check.
TEST(Composition, KeepsAnOpenRegistrationBatch) {
  FaultyDesk f;
  {
    // The inner block destroys this handle before composeMessage works on the same index.
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(f.dir.openRecords(kIndexName, index), 0);
    ControlRecord c;
    c.number = 3;
    c.dirtyFlag = "1";
    ASSERT_EQ(writeControl(*index, c), 0);
    // With record 3 written, the file reaches as far as the control number says; record 2 is left
    // without a header of its own.
    ASSERT_EQ(writeHeader(*index, 3, MessageHeader{}), 0);
  }
  f.keyboard.type("iw2bsr\rsubject\r\r\r.\r");
  composeMessage(f);
  const std::string c = f.dir.contents("KVT.MES").substr(0, 128);
  float number = 0;
  std::memcpy(&number, c.data() + 65, 4);
  // Numbering goes on from the stored 3, not from the lowest free record.
  EXPECT_EQ(number, 4.0f);
  // In the first test a fresh index ends with "0" here; a flag that was already "1" must survive
  // the composition.
  EXPECT_EQ(c.substr(75, 1), "1");
}

// The answers of the dialogue, one case per row.
TEST(Composition, Dialogue) {
  struct Case {
    const char* name;
    // One entry for each answer, with its Enter. A refused answer is followed by the one given
    // when the question is put again.
    std::vector<const char*> keys;
    const char* to;  // nullptr: nothing stored
    const char* type;
    const char* atBbs;
    const char* title;
    const char* text;
    // Six columns, right-aligned, with CR LF counted: "hello" is 5 + 2 bytes, hence "     7".
    const char* size;
    const char* shown;  // on the screen, "" for nothing in particular
  } cases[] = {
      {"Enter at the first prompt", {"\r"}, nullptr, "", "", "", "", "", ""},
      {"tutti: bulletin, no kind asked, empty subject", {"tutti\r", "\r", "\r", "x\r", ".\r"}, "TUTTI   ", "B ",
       "@I      ", "", "x\r\n", "     3", ""},
      {"three characters refused", {"abc\r", "ik2xyz\r", "s\r", "\r", "\r", ".\r"}, "IK2XYZ  ", "B ", "@I      ",
       "S", "", "     0", "Nominativo errato!"},
      {"seven characters refused", {"ik2xyzw\r", "ik2x\r", "s\r", "\r", "\r", ".\r"}, "IK2X    ", "B ",
       "@I      ", "S", "", "     0", "Nominativo errato!"},
      {"empty subject asked again", {"ik2xyz\r", "\r", "real\r", "\r", "\r", ".\r"}, "IK2XYZ  ", "B ", "@I      ",
       "REAL", "", "     0", ""},
      {"kind of another letter refused", {"ik2xyz\r", "s\r", "x\r", "p\r", "\r", ".\r"}, "IK2XYZ  ", "P ",
       "@I      ", "S", "", "     0", "Risposta errata!"},
      {"a later notice replaces an earlier one whole", {"abc\r", "ik2xyz\r", "s\r", "x\r", "\r", "\r", ".\r"},
       "IK2XYZ  ", "B ", "@I      ", "S", "", "     0", "|Risposta errata!|"},
      {"destination of seven refused, lower case kept", {"ik2xyz\r", "s\r", "\r", "ik2bbsx\r", "Ik2bbs\r", ".\r"},
       "IK2XYZ  ", "B ", "@Ik2bbs ", "S", "", "     0", "BBS errato!"},
      {"any line starting with . ends the text", {"ik2xyz\r", "s\r", "\r", "\r", "hello\r", ".more\r"}, "IK2XYZ  ",
       "B ", "@I      ", "S", "hello\r\n", "     7", ""},
      {"commas and quotes in the subject and the text as typed",
       {"ik2xyz\r", "Ciao Luigi, \"sked\" domenica\r", "\r", "\r", "Ciao Luigi, come va?\r", "Ha detto \"si\", poi\r",
        "  rientro, virgola\r", ".\r"},
       "IK2XYZ  ", "B ", "@I      ", "CIAO LUIGI, \"SKED\" DOMENI",
       "Ciao Luigi, come va?\r\nHa detto \"si\", poi\r\n  rientro, virgola\r\n", "    62", ""},
      {"a quoted line as before", {"ik2xyz\r", "\"a, b\"\r", "\r", "\r", "\"line, two\"\r", "  \".\"\r"}, "IK2XYZ  ",
       "B ", "@I      ", "A, B", "line, two\r\n", "    11", ""},
      {"blanks around the subject dropped, a blank one asked again",
       {"ik2xyz\r", "   \r", "  oggetto, si  \r", "\r", "\r", " .\r"}, "IK2XYZ  ", "B ", "@I      ", "OGGETTO, SI",
       "", "     0", ""},
      {"empty text lines are kept", {"ik2xyz\r", "s\r", "\r", "\r", "\r", "\r", ".\r"}, "IK2XYZ  ", "B ",
       "@I      ", "S", "\r\n\r\n", "     4", ""},
  };
  for (const Case& c : cases) {
    FaultyDesk f;
    for (const char* k : c.keys) f.keyboard.type(k);
    const bool queued = composeMessage(f);
    // Leftover keys would mean that the dialogue asked fewer questions than the row answers, so
    // this also checks the number of prompts.
    EXPECT_TRUE(f.keyboard.empty()) << c.name;
    const std::string shown = screenText(f.screen);
    if (*c.shown) {
      EXPECT_NE(shown.find(c.shown), std::string::npos) << c.name;
    }
    if (!c.to) {
      // Giving up at the first prompt leaves the index with nothing but its CR LF: no control
      // record and no header.
      EXPECT_EQ(f.dir.contents("KVT.MES"), "\r\n") << c.name;
      EXPECT_FALSE(f.dir.exists("MSG2.DAT")) << c.name;
      EXPECT_FALSE(f.dir.exists("MFIW2BSR")) << c.name;
      EXPECT_FALSE(queued) << c.name;
      continue;
    }
    const MessageHeader h = f.header(2);
    EXPECT_EQ(h.to, c.to) << c.name;
    EXPECT_EQ(h.type, c.type) << c.name;
    EXPECT_EQ(h.atBbs, c.atBbs) << c.name;
    // The expected title is padded and then cut to the field's 25 columns, so "S" is compared as S
    // and 24 blanks.
    EXPECT_EQ(h.title, (std::string(c.title) + std::string(25, ' ')).substr(0, 25)) << c.name;
    EXPECT_EQ(h.size, c.size) << c.name;
    EXPECT_EQ(f.dir.contents("MSG2.DAT"), c.text) << c.name;
    EXPECT_EQ(f.dir.contents("MFIW2BSR"), " 2 \r\n") << c.name;
    EXPECT_TRUE(queued) << c.name;
    // The kind is asked only of messages that are not to everybody.
    EXPECT_EQ(f.screen.rowTrimmed(3).rfind("Privato(P/RETURN) ?", 0) == 0, std::string(c.to) != "TUTTI   ")
        << c.name;
  }
}

// Failures while storing. Where no safe message can be stored nothing is:
// no number taken, no queue line, the operator told on row 20.
TEST(Composition, Failures) {
  struct Case {
    const char* name;
    std::function<void(FaultyDesk&)> setUp;
    // The journal entries expected, in order, each as the error code followed by the place that
    // reported it.
    std::vector<std::string> errors;
    // Selects the set of checks below: a message kept in spite of the error, or no trace of one.
    bool stored;
    const char* notice;  // row 20, "" none
  } cases[] = {
      {"number of five digits",
       [](FaultyDesk& f) { f.storeMessage(9999, "B ", "TUTTI", "LAST", ""); },
       {"6 4840"}, false, "Archivio pieno: messaggio non salvato!"},
      {"index cannot be opened", [](FaultyDesk& f) { f.files.failOpenRecords(kIndexName, kErrPermissionDenied); },
       {"70 4800"}, false, "Errore su disco: messaggio non salvato!"},
      {"text file cannot be created", [](FaultyDesk& f) { f.files.failCreate("MSG2.DAT", kErrPermissionDenied); },
       {"70 4810"}, false, "Errore su disco: messaggio non salvato!"},
      {"a text line cannot be written", [](FaultyDesk& f) { f.files.failWrite("MSG2.DAT", kErrDiskFull, 1); },
       {"61 4820"}, false, "Errore su disco: messaggio non salvato!"},
      {"header cannot be written", [](FaultyDesk& f) { f.files.failWrite(kIndexName, kErrDiskFull, 1); },
       {"61 4800"}, false, "Errore su disco: messaggio non salvato!"},
      {"queue file cannot be written",
       [](FaultyDesk& f) { f.files.failAppend("MFIW2BSR", kErrPermissionDenied); }, {"70 4830"}, true,
       "Errore su disco: messaggio  2  non accodato!"},
      {"length cannot be taken: the bytes written count",
       [](FaultyDesk& f) { f.files.fail(FaultyFiles::Op::Length, "MSG2.DAT", kErrDeviceIo); }, {"57 4850"}, true,
       ""},
  };
  for (const Case& c : cases) {
    FaultyDesk f;
    c.setUp(f);
    // Taken after setUp, because the five-digit case stores message 9999 there, and before the
    // composition, so a failed attempt can be compared byte for byte.
    const std::string indexBefore = f.dir.contents("KVT.MES");
    f.keyboard.type("ik2xyz\rsubject\r\r\rtext\r.\r");
    f.keyboard.type("k");  // the key that closes a notice
    const bool queued = composeMessage(f);
    EXPECT_EQ(f.errors(), c.errors) << c.name;
    EXPECT_EQ(f.screen.rowTrimmed(20), c.notice) << c.name;
    if (c.stored) {
      // "text" and its CR LF make 6 bytes. The size is the same when the length query fails, since
      // the bytes written are used then.
      EXPECT_EQ(f.header(2).size, "     6") << c.name;
      EXPECT_EQ(f.dir.contents("MSG2.DAT"), "text\r\n") << c.name;
      EXPECT_EQ(f.pending.pendingNumbers[1], 2) << c.name;
      // The result follows the stored message and its pending number, so it is true even when the
      // line could not be added to the queue file.
      EXPECT_TRUE(queued) << c.name;
      continue;
    }
    EXPECT_EQ(f.dir.contents("KVT.MES"), indexBefore) << c.name;
    // A failure after the text file was created, such as a header that cannot be written, has to
    // remove that file again.
    EXPECT_FALSE(f.dir.exists("MSG2.DAT")) << c.name;
    // The name the text would get after message 9999.
    EXPECT_FALSE(f.dir.exists("MSG10000.DAT")) << c.name;
    EXPECT_FALSE(f.dir.exists("MFIW2BSR")) << c.name;
    EXPECT_EQ(f.pending.pendingLoadIndex, 0) << c.name;
    EXPECT_FALSE(queued) << c.name;
  }
}

}  // namespace
}  // namespace kvt
