// Every durable step under a power cut (platform/power_cut_files.h) after
// each of its changing steps, in both forms a never-synced file takes, then
// a start-up on what the disk kept: nothing acknowledged is lost, nothing
// half-done is live.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/station_select.h"
#include "app/startup.h"
#include "calls/download.h"
#include "calls/transfer_test_support.h"
#include "core/log_rotation.h"
#include "core/notices.h"
#include "core/storage_check.h"
#include "core/test_files.h"
#include "desk/composition.h"
#include "desk/transfer_requests.h"
#include "platform/errors.h"
#include "platform/faulty_files.h"
#include "platform/power_cut_files.h"
#include "platform/sector_guard.h"
#include "store/base_numbers.h"
#include "store/database_check.h"
#include "store/expiry.h"
#include "store/forwarded_store.h"
#include "app/faulty_station.h"
#include "store/message_index.h"
#include "store/numbered_files.h"
#include "store/own_bids.h"
#include "store/packing.h"
#include "store/pending_lists.h"
#include "store/read_messages.h"
#include "store/read_queue.h"
#include "store/registration.h"
#include "store/test_profile.h"
#include "core/error_places.h"
#include "platform/clock.h"
#include "calls/bbs_dialogue.h"
#include "calls/test_call.h"

namespace kvt {
namespace {

using transfer_test::FaultyStation;
using NeverSynced = PowerCutFiles::NeverSynced;

// The station of a FaultyStation, over a power-cut model of its directory.
struct Doomed {
  PowerCutFiles files;
  Station station;
  Doomed(FaultyStation& t, NeverSynced mode, PowerCutFiles::Unsynced unsynced = PowerCutFiles::Unsynced::Lost)
      : files(t.disk, mode, unsynced), station(Platform{t.clock, t.link, t.screen, t.keyboard, files, t.printer, t.tone, t.waiter}) {
    station.config = t.station.config;
    station.schedule = t.station.schedule;
    station.stamps.date = t.station.stamps.date;
  }
};

// What a run has had acknowledged: a step counts once it returned with
// every changing step of it on the files.
struct Acks {
  PowerCutFiles* files = nullptr;
  std::vector<std::string> done;
  std::vector<std::string> seen;  // what the peer received, whatever the disk did
  void ack(const std::string& what) {
    if (files->refusedSteps() == 0) done.push_back(what);
  }
  bool has(const std::string& what) const { return std::find(done.begin(), done.end(), what) != done.end(); }
};

using SetUp = std::function<void(FaultyStation&)>;
using Run = std::function<void(Station&, Acks&)>;
using Check = std::function<void(FaultyStation&, const Acks&, const std::string& where)>;

// KVT.CNF and KVT.DAT for a start-up: calls to IW2BSR, as FaultyStation's,
// and to IK2XYZ.
void writeConfig(FaultyStation& t) {
  t.dir.write("KVT.CNF", lines({"CCOM1:9600,N,8,1", "HTNC=K BEEP=N MYCALL=IK2ABC", profileLine("FBB     ", ">"), "fine"}));
  t.dir.write("KVT.DAT", lines({"IW2BSR          0500FBB     0023", "IK2XYZ          1000FBB     0023", "fine"}));
}

// The start-up of the next run on what the disk kept.
void restart(FaultyStation& t) {
  t.station.config = Config{};
  ASSERT_TRUE(startUp(t.station)) << t.station.stopMessage;
}

// Measures the run's changing steps, then cuts the power after each of them
// (and once after the last) and checks the start-up that follows.
void cutEverywhere(const SetUp& setUp, const Run& run, const Check& check) {
  int total = 0;
  {
    FaultyStation t;
    writeConfig(t);
    setUp(t);
    Doomed d(t, NeverSynced::Empty);
    Acks acks{&d.files, {}, {}};
    run(d.station, acks);
    total = d.files.changingSteps();
    // A step done whole has synced every write of KVT.MES in place: no side
    // image of a sector is left whole.
    EXPECT_FALSE(SectorGuardFiles::holdsImage(t.disk, kIndexSideName) ||
                 SectorGuardFiles::holdsImage(t.disk, kIndexOtherSideName))
        << "a write of KVT.MES left unsynced";
  }
  ASSERT_GT(total, 0);
  using Unsynced = PowerCutFiles::Unsynced;
  const std::pair<NeverSynced, Unsynced> modes[] = {
      {NeverSynced::Empty, Unsynced::Lost},          {NeverSynced::Absent, Unsynced::Lost},
      {NeverSynced::Empty, Unsynced::LastWriteLands}, {NeverSynced::Empty, Unsynced::TornTail},
      {NeverSynced::Empty, Unsynced::GarbageSector},  {NeverSynced::Empty, Unsynced::TruncateLands},
      {NeverSynced::Absent, Unsynced::DirectoryPrefix}};
  for (const auto& [mode, unsynced] : modes) {
    for (int cut = 0; cut <= total; ++cut) {
      FaultyStation t;
      writeConfig(t);
      setUp(t);
      Doomed d(t, mode, unsynced);
      d.files.cutAfter(cut);
      Acks acks{&d.files, {}, {}};
      run(d.station, acks);
      ASSERT_EQ(d.files.cut(), kOk);
      restart(t);
      static const char* const kUnsynced[] = {"",
                                              ", the last unsynced write torn at a sector",
                                              ", the last unsynced write landed",
                                              ", the last unsynced write's sectors garbage",
                                              ", a truncation landed before its data",
                                              ", the directory kept all its unsynced entries but the last"};
      const std::string where = "cut after " + std::to_string(cut) + " of " + std::to_string(total) +
                                (mode == NeverSynced::Empty ? " steps, never-synced files empty" : " steps, never-synced files absent") +
                                kUnsynced[static_cast<int>(unsynced)];
      check(t, acks, where);
      if (::testing::Test::HasFailure()) return;  // one broken cut says it all
    }
  }
}

// What the operator was last shown, row by row.
std::string screenText(const Screen& s) {
  std::string out;
  for (int r = 1; r <= Screen::kRows; ++r) out += s.rowTrimmed(r) + "|";
  return out;
}

// The operator was told the message is stored: whatever the disk did after.
void ackConfirmation(Station& s, Acks& acks, const std::string& confirmation, const std::string& what) {
  if (screenText(s.io.screen).find(confirmation) != std::string::npos) acks.done.push_back(what);
}

// The live headers of KVT.MES by number, as the disk holds them.
std::map<int, MessageHeader> liveHeaders(FaultyStation& t) {
  std::map<int, MessageHeader> out;
  std::unique_ptr<RecordFile> index;
  if (t.disk.openRecords(kIndexName, index) != kOk) return out;
  const int records = static_cast<int>((t.dir.read(kIndexName).size() + 127) / 128);
  for (int n = 2; n <= records; ++n) {
    MessageHeader h;
    if (readHeader(*index, n, h) == kOk && !isDeleted(h)) out[n] = h;
  }
  return out;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Every live header has its text, and it is one of the texts the run wrote
// for a message of that title.
void expectWholeTexts(FaultyStation& t, const std::map<std::string, std::string>& textOfTitle, const std::string& where) {
  for (const auto& [n, h] : liveHeaders(t)) {
    const auto it = textOfTitle.find(trimmed(h.title));
    ASSERT_NE(it, textOfTitle.end()) << where << ": header " << n << " \"" << h.title << "\"";
    ASSERT_TRUE(t.dir.exists(messageFileName(n))) << where << ": header " << n << " has no text";
    EXPECT_EQ(t.dir.read(messageFileName(n)), it->second) << where << ": header " << n;
  }
}

bool liveWithTitle(FaultyStation& t, const std::string& title) {
  for (const auto& [n, h] : liveHeaders(t)) {
    if (trimmed(h.title) == title) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Composition: the text, its header, the control record, the queue. The
// base holds 12 acknowledged messages (headers 2-4 share the control
// record's sector, rewritten in place), and the queue is 510 bytes long, so
// the new line " 14 " crosses a sector: a tear leaves " 1".
TEST(PowerCutAt, Composition) {
  auto setUp = [](FaultyStation& t) {
    for (int n = 2; n <= 13; ++n) t.storeMessage(n, "B ", "TUTTI", "T" + std::to_string(n), "testo " + std::to_string(n) + "\r\n");
    std::string queue = " 3 \r\n 4 \r\n";
    while (queue.size() < 510) queue += "\r\n";
    t.dir.write("MFIW2BSR", queue);
    t.keyboard.type("iw2bsr\rPRIMO\rpippo\rik2bbs\r");
    t.keyboard.type("riga uno\rriga due\r.\r");
  };
  auto run = [](Station& s, Acks& acks) {
    composeMessage(s);
    ackConfirmation(s, acks, "Messaggio  14  salvato!", "composed");
  };
  auto check = [](FaultyStation& t, const Acks& acks, const std::string& where) {
    std::map<std::string, std::string> texts{{"PRIMO", "riga uno\r\nriga due\r\n"}};
    for (int n = 2; n <= 13; ++n) texts["T" + std::to_string(n)] = "testo " + std::to_string(n) + "\r\n";
    expectWholeTexts(t, texts, where);
    // The acknowledged headers, the three beside the control record too.
    const std::map<int, MessageHeader> live = liveHeaders(t);
    for (int n = 2; n <= 13; ++n) {
      const auto it = live.find(n);
      ASSERT_NE(it, live.end()) << where << ": header " << n << " lost";
      EXPECT_EQ(trimmed(it->second.title), "T" + std::to_string(n)) << where;
    }
    // The queue as the station reads it names the two queued before and
    // perhaps the new one, nothing else.
    std::unique_ptr<TextReader> in;
    ASSERT_EQ(openAppendedText(t.disk, "MFIW2BSR", in), kOk) << where;
    const std::vector<int> queued = queueNumbers(in->content());
    for (int n : queued) EXPECT_TRUE(n == 3 || n == 4 || n == 14) << where << ": queued " << n;
    const bool queuedNew = std::find(queued.begin(), queued.end(), 14) != queued.end();
    if (acks.has("composed")) {
      EXPECT_TRUE(liveWithTitle(t, "PRIMO")) << where;
      EXPECT_TRUE(queuedNew) << where << ": a message told saved is not queued";
      // The number is handed out for good: the index is whole, not one
      // that the next start-up takes as damaged.
      EXPECT_EQ(lastNumberOf(t.control()), 14) << where;
    }
    // A queued number names a live message.
    if (queuedNew) {
      EXPECT_TRUE(liveWithTitle(t, "PRIMO")) << where;
    }
  };
  cutEverywhere(setUp, run, check);
}

// The same on a first start: KVT.MES made by the start-up itself.
TEST(PowerCutAt, CompositionIntoANewIndex) {
  auto setUp = [](FaultyStation& t) {
    t.disk.remove("KVT.MES");
    t.keyboard.type("iw2bsr\rPRIMO\rpippo\rik2bbs\r");
    t.keyboard.type("riga uno\r.\r");
  };
  auto run = [](Station& s, Acks& acks) {
    ASSERT_TRUE(startUp(s));
    composeMessage(s);
    ackConfirmation(s, acks, "Messaggio  2  salvato!", "composed");
  };
  auto check = [](FaultyStation& t, const Acks& acks, const std::string& where) {
    expectWholeTexts(t, {{"PRIMO", "riga uno\r\n"}}, where);
    if (acks.has("composed")) {
      EXPECT_TRUE(liveWithTitle(t, "PRIMO")) << where;
    }
  };
  cutEverywhere(setUp, run, check);
}

// ---------------------------------------------------------------------------
// Registration: a message left waiting by an earlier call (in the RF file),
// headers of two listed messages, then the three texts. A listed or waiting
// message is stored or waits in the RF file; one whose text was taken at
// the prompt after it is live with its whole text.
TEST(PowerCutAt, RegistrationOfHeadersAndTexts) {
  static const SoftwareProfile profile = listTestProfile();
  const std::vector<std::string> session = {"12345 B   1234 TUTTI   @ITA   IW2BSR  Uno",
                                            "  123 P  98765 I1ABC   @IK2XY IW2BSR  Due",
                                            "de IK2XYZ-BBS>",
                                            "testo tre",
                                            "de IK2XYZ-BBS>",
                                            "testo uno",
                                            "de IK2XYZ-BBS>",
                                            "testo due",
                                            "de IK2XYZ-BBS>"};
  auto setUp = [](FaultyStation& t) {
    ListedMessage tre;
    tre.bbsNumber = "  777";
    tre.listLine = "  777 B    100 TUTTI   @ITA   IW2BSR  Tre";
    t.dir.write("RFIW2BSR", encodeListedMessage(tre) + "\r\n");
  };
  auto run = [&](Station& s, Acks& acks) {
    s.profile = &profile;
    s.promptText = profile.promptText;
    s.messageBase.open(place::kListIndexOpen, {});
    beginReading(s, "IW2BSR  ");
    acks.ack("resumed");
    testing::enterStep(s.call, Step::Listing);
    int prompts = 0;
    for (const std::string& line : session) {
      testing::records(s.call).line = line;
      if (s.call.step() == Step::Listing) {
        if (line.find(profile.promptText) != std::string::npos) {
          s.messageBase.letGo();
          testing::enterStep(s.call, Step::Reading);
          testing::readLine(s.call, line);
          ++prompts;
          continue;
        }
        registerHeader(s, line, line.substr(0, 5));
        acks.ack("listed " + line.substr(line.rfind(' ') + 1));
      } else if (s.call.step() == Step::Reading) {
        testing::readLine(s.call, line);
        if (line.find(profile.promptText) != std::string::npos && ++prompts >= 2) {
          const char* const stored[] = {"stored Tre", "stored Uno", "stored Due"};
          acks.ack(stored[std::min(prompts - 2, 2)]);
        }
      }
    }
    abandonMessageText(s);
    // The bye ends the BBS's session cleanly: it lists none of these again.
    const std::string& sent = dynamic_cast<FakeLink&>(s.io.link).written();
    if (sent.size() >= 2 && sent.compare(sent.size() - 2, 2, "B\r") == 0) acks.done.push_back("bye");
  };
  auto check = [](FaultyStation& t, const Acks& acks, const std::string& where) {
    expectWholeTexts(t, {{"Tre", "testo tre\r\n"}, {"Uno", "testo uno\r\n"}, {"Due", "testo due\r\n"}}, where);
    std::vector<ListedMessage> waiting;
    ASSERT_EQ(loadReadQueue(t.disk, "IW2BSR  ", waiting), kOk) << where;
    auto waits = [&](const std::string& bbsNumber) {
      return std::any_of(waiting.begin(), waiting.end(), [&](const ListedMessage& m) { return m.bbsNumber == bbsNumber; });
    };
    EXPECT_TRUE(liveWithTitle(t, "Tre") || waits("  777")) << where << ": the waiting message lost";
    const std::pair<const char*, const char*> messages[] = {{"Tre", "  777"}, {"Uno", "12345"}, {"Due", "  123"}};
    for (const auto& [title, number] : messages) {
      if (acks.has(std::string("stored ") + title)) {
        EXPECT_TRUE(liveWithTitle(t, title)) << where << ": " << title;
      }
      if (acks.has(std::string("listed ") + title)) {
        EXPECT_TRUE(liveWithTitle(t, title) || waits(number)) << where << ": " << title << " lost";
      }
      // Told goodbye, the BBS takes the session as done: each message it
      // listed is stored or still waits for the next call.
      if (acks.has("bye")) {
        EXPECT_TRUE(liveWithTitle(t, title) || waits(number)) << where << ": " << title << " lost after the bye";
      }
    }
  };
  cutEverywhere(setUp, run, check);
}

// ---------------------------------------------------------------------------
// Queue items removed after delivery, in a call: the BBS takes each
// message, and the station's next command says that one is done. A message
// told done that way is never sent again; one the BBS never took is still
// queued.
TEST(PowerCutAt, QueueItemsDroppedAfterDelivery) {
  auto setUp = [](FaultyStation& t) {
    t.storeMessage(2, "P ", "IW2BSR", "DUE", "due\r\n");
    t.storeMessage(3, "P ", "IW2BSR", "TRE", "tre\r\n");
    t.storeMessage(4, "P ", "IW2BSR", "QUATTRO", "quattro\r\n");
    t.dir.write("MFIW2BSR", " 2 \r\n 3 \r\n 4 \r\n");
  };
  auto run = [](Station& s, Acks& acks) {
    transfer_test::ScriptedBbs bbs{dynamic_cast<FakeLink&>(s.io.link), dynamic_cast<FakeWaiter&>(s.io.waiter)};
    // Each message the BBS holds whole is behind the command after it.
    bbs.onCommand = [&](const std::string&) {
      for (const auto& m : bbs.messages) {
        if (!m.cancelled) acks.done.push_back(m.subject.substr(0, m.subject.find(' ')));
      }
    };
    transfer_test::startAnsweredCall(s);
    bbs.prompt();
    bbs.run(s);
    for (const auto& m : bbs.messages) {
      if (!m.cancelled) acks.seen.push_back(m.subject.substr(0, m.subject.find(' ')));
    }
  };
  auto check = [](FaultyStation& t, const Acks& acks, const std::string& where) {
    std::unique_ptr<TextReader> in;
    std::vector<int> queued;
    if (t.disk.exists("MFIW2BSR")) {
      ASSERT_EQ(openAppendedText(t.disk, "MFIW2BSR", in), kOk) << where;
      queued = queueNumbers(in->content());
    }
    auto has = [&](int n) { return std::find(queued.begin(), queued.end(), n) != queued.end(); };
    const std::pair<int, const char*> messages[] = {{2, "DUE"}, {3, "TRE"}, {4, "QUATTRO"}};
    for (const auto& [n, title] : messages) {
      const bool seen = std::find(acks.seen.begin(), acks.seen.end(), title) != acks.seen.end();
      if (!seen) {
        EXPECT_TRUE(has(n)) << where << ": " << n << " lost before the BBS had it";
      }
      if (acks.has(title)) {
        EXPECT_FALSE(has(n)) << where << ": " << n << " told done, yet it would be sent again";
      }
    }
  };
  cutEverywhere(setUp, run, check);
}

// ---------------------------------------------------------------------------
// A whole call: two queued messages sent, one file downloaded. Nothing
// queued is lost (the BBS has it, or it is still queued); a file not stored
// whole keeps its request; a call that ended on a healthy disk leaves
// nothing queued and the file whole.
TEST(PowerCutAt, ACallThatSendsAndDownloads) {
  auto setUp = [](FaultyStation& t) {
    t.storeMessage(2, "P ", "IW2BSR", "DUE", "due\r\n");
    t.storeMessage(3, "B ", "TUTTI", "TRE", "tre\r\n");
    t.dir.write("MFIW2BSR", " 2 \r\n 3 \r\n");
    t.dir.write("DFIW2BSR", "F1.TXT\r\n");
  };
  auto run = [](Station& s, Acks& acks) {
    transfer_test::ScriptedBbs bbs{dynamic_cast<FakeLink&>(s.io.link), dynamic_cast<FakeWaiter&>(s.io.waiter)};
    bbs.files["F1.TXT"] = {"one", "two"};
    transfer_test::startAnsweredCall(s);
    bbs.prompt();
    bbs.run(s);
    for (const auto& m : bbs.messages) {
      if (!m.cancelled) acks.seen.push_back(m.subject.substr(0, m.subject.find(' ')));
    }
    acks.ack("call");
  };
  auto check = [](FaultyStation& t, const Acks& acks, const std::string& where) {
    const std::string queue = t.dir.read("MFIW2BSR");
    auto sent = [&](const std::string& title) { return std::find(acks.seen.begin(), acks.seen.end(), title) != acks.seen.end(); };
    EXPECT_TRUE(sent("DUE") || queue.find(" 2 ") != std::string::npos) << where << ": 2 lost";
    EXPECT_TRUE(sent("TRE") || queue.find(" 3 ") != std::string::npos) << where << ": 3 lost";
    const bool whole = t.dir.exists("F1.TXT") && t.dir.read("F1.TXT") == "one\r\ntwo\r\n";
    EXPECT_TRUE(whole || t.dir.read("DFIW2BSR").find("F1.TXT") != std::string::npos) << where << ": the download lost";
    if (t.dir.exists("F1.TXT")) {
      EXPECT_TRUE(whole) << where << ": a cut file under the final name";
    }
    if (acks.has("call")) {
      EXPECT_EQ(queue.find_first_of("0123456789"), std::string::npos) << where << ": sent messages still queued";
      EXPECT_TRUE(whole) << where;
      EXPECT_EQ(t.dir.read("DFIW2BSR").find("F1.TXT"), std::string::npos) << where;
    }
  };
  cutEverywhere(setUp, run, check);
}

// A download whose request its list no longer holds (the file edited by hand
// during the call): no rewrite of the list follows, yet the file told
// stored is on the disk. Told stored: the station goes on to its next
// command with the file counted in the call's summary ("file scaricati 1").
TEST(PowerCutAt, ADownloadWhoseListChangedMeanwhile) {
  auto setUp = [](FaultyStation& t) { t.dir.write("DFIW2BSR", "F1.TXT\r\n"); };
  auto run = [](Station& s, Acks& acks) {
    transfer_test::ScriptedBbs bbs{dynamic_cast<FakeLink&>(s.io.link), dynamic_cast<FakeWaiter&>(s.io.waiter)};
    bbs.files["F1.TXT"] = {"one", "two"};
    bool downloading = false;
    bbs.onCommand = [&s, &acks, &downloading](const std::string& command) {
      if (downloading && s.call.summary().filesDown > 0) acks.done.push_back("stored");
      downloading = command == "D F1.TXT";
      if (command != "D F1.TXT") return;
      std::unique_ptr<FileWriter> out;
      if (s.io.files.openWrite("DFIW2BSR", Files::Mode::Create, out) != kOk) return;
      out->writeLine("ALTRO.TXT");
      out->sync();
      out->close();
    };
    transfer_test::startAnsweredCall(s);
    bbs.prompt();
    bbs.run(s);
    acks.ack("call");
  };
  auto check = [](FaultyStation& t, const Acks& acks, const std::string& where) {
    if (t.dir.exists("F1.TXT")) {
      EXPECT_EQ(t.dir.read("F1.TXT"), "one\r\ntwo\r\n") << where;
    }
    if (acks.has("call") || acks.has("stored")) {
      EXPECT_TRUE(t.dir.exists("F1.TXT")) << where << ": a file told stored is lost";
    }
  };
  cutEverywhere(setUp, run, check);
}

// ---------------------------------------------------------------------------
// The database check after a batch that did not close: the header without
// its text is dropped, the other stays, the batch closes.
TEST(PowerCutAt, TheDatabaseCheck) {
  auto setUp = [](FaultyStation& t) {
    t.storeMessage(2, "B ", "TUTTI", "DUE", "due\r\n");
    t.storeMessage(3, "B ", "TUTTI", "TRE", "");
    t.disk.remove("MSG3.DAT");
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(t.disk.openRecords(kIndexName, index), kOk);
    ControlRecord c;
    ASSERT_EQ(readControl(*index, c), kOk);
    c.dirtyFlag = "1";
    ASSERT_EQ(writeControl(*index, c), kOk);
  };
  auto run = [](Station& s, Acks& acks) {
    std::unique_ptr<RecordFile> index;
    if (s.io.files.openRecords(kIndexName, index) != kOk) return;
    checkDatabase(s.io.screen, s.io.files, s.journal, *index);
    acks.ack("checked");
  };
  auto check = [](FaultyStation& t, const Acks&, const std::string& where) {
    expectWholeTexts(t, {{"DUE", "due\r\n"}}, where);
    EXPECT_TRUE(liveWithTitle(t, "DUE")) << where;
    EXPECT_EQ(t.control().dirtyFlag, "0") << where;
  };
  cutEverywhere(setUp, run, check);
}

// ---------------------------------------------------------------------------
// Expiry: old messages deleted, a queued one kept; a live header always has
// its text, and an expiry that returned stays done.
TEST(PowerCutAt, Expiry) {
  auto setUp = [](FaultyStation& t) {
    for (int n = 2; n <= 5; ++n) t.storeMessage(n, "B ", "TUTTI", "T" + std::to_string(n), "testo " + std::to_string(n) + "\r\n");
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(t.disk.openRecords(kIndexName, index), kOk);
    for (int n = 2; n <= 5; ++n) {
      MessageHeader h;
      ASSERT_EQ(readHeader(*index, n, h), kOk);
      h.date = n == 5 ? "01/03/24" : "01/01/24";
      ASSERT_EQ(writeHeader(*index, n, h), kOk);
    }
    t.dir.write("MFIW2BSR", " 3 \r\n");
  };
  auto run = [](Station& s, Acks& acks) {
    s.config.keepDays = 30;
    expireMessages(BaseNumbers{s.io.files, s.journal, s.schedule, s.pending, s.reg, s.messageBase}, s.config.keepDays,
                   WallTime{2024, 3, 5, 3, 0, 0, 0});
    acks.ack("expired");
  };
  auto check = [](FaultyStation& t, const Acks& acks, const std::string& where) {
    std::map<std::string, std::string> texts;
    for (int n = 2; n <= 5; ++n) texts["T" + std::to_string(n)] = "testo " + std::to_string(n) + "\r\n";
    expectWholeTexts(t, texts, where);
    EXPECT_TRUE(liveWithTitle(t, "T3")) << where << ": a queued message expired";
    EXPECT_TRUE(liveWithTitle(t, "T5")) << where << ": a recent message expired";
    if (acks.has("expired")) {
      EXPECT_FALSE(liveWithTitle(t, "T2")) << where;
      EXPECT_FALSE(liveWithTitle(t, "T4")) << where;
    }
  };
  cutEverywhere(setUp, run, check);
}

// ---------------------------------------------------------------------------
// BIDs of the station's own messages: given (serial synced, then OWNBID),
// carried through a pack that renumbers the base, asked again. A BID the
// BBS could have been told stays its message's, whatever its number now,
// and no other message ever gets it.
TEST(PowerCutAt, OwnBidsGivenAndPacked) {
  static const char* const kTitles[] = {"TRE", "QUATTRO", "CINQUE"};
  auto setUp = [](FaultyStation& t) {
    t.storeMessage(2, "P ", "IW2XYZ", "DUE", "", true);
    for (int n = 3; n <= 5; ++n) t.storeMessage(n, "P ", "IW2XYZ", kTitles[n - 3], "testo\r\n");
    t.dir.write("MFIW2BSR", " 3 \r\n 4 \r\n 5 \r\n");
  };
  auto header = [](Files& files, int n) {
    std::unique_ptr<RecordFile> index;
    MessageHeader h;
    if (files.openRecords(kIndexName, index) == kOk) readHeader(*index, n, h);
    return h;
  };
  // The BIDs of these messages as a call asks for them, each acknowledged
  // as "TITLE=BID" once it could have gone on the air.
  auto give = [header](Station& s, Acks& acks, const std::vector<int>& numbers) {
    OwnBids given;
    if (given.load(s.io.files) != kOk) return;
    std::vector<OwnMessage> ms;
    ms.reserve(numbers.size());
    for (int n : numbers) ms.push_back({n, header(s.io.files, n)});
    std::vector<std::string> bids;
    if (given.assign(s.io.files, s.journal, place::kForwardOwnBid, s.io.clock.now(), "IK2ABC", ms, bids) != kOk) return;
    for (size_t i = 0; i < ms.size(); ++i) acks.ack(trimmed(ms[i].header.title) + "=" + bids[i]);
  };
  auto run = [give](Station& s, Acks& acks) {
    selectEntryOf(s);
    give(s, acks, {3, 4});
    if (packBase(BaseNumbers{s.io.files, s.journal, s.schedule, s.pending, s.reg, s.messageBase}, s.io.screen).result ==
        PackResult::Packed) {
      acks.ack("packed");
    }
    // Packed: TRE is 2, CINQUE 4. Not packed: still 3 and 5.
    give(s, acks, acks.has("packed") ? std::vector<int>{2, 4} : std::vector<int>{3, 5});
  };
  auto check = [header](FaultyStation& t, const Acks& acks, const std::string& where) {
    std::map<std::string, std::string> told;  // title -> BID
    std::set<std::string> bids;
    for (const std::string& a : acks.done) {
      const size_t eq = a.find('=');
      if (eq == std::string::npos) continue;
      const std::string title = a.substr(0, eq);
      const std::string bid = a.substr(eq + 1);
      const auto [it, fresh] = told.emplace(title, bid);
      EXPECT_EQ(it->second, bid) << where << ": " << title << " was offered with two BIDs";
      if (fresh) {
        EXPECT_TRUE(bids.insert(bid).second) << where << ": " << bid << " given twice";
      }
    }
    OwnBids kept;
    ASSERT_EQ(kept.load(t.station.io.files), kOk) << where;
    for (const auto& [n, h] : liveHeaders(t)) {
      const auto it = told.find(trimmed(h.title));
      if (it != told.end()) {
        EXPECT_EQ(kept.bidOf(n, h), it->second) << where << ": message " << n << " lost its BID";
      }
    }
    // A message composed after the restart gets a BID no other one had.
    std::vector<std::string> fresh;
    MessageHeader h = header(t.station.io.files, 3);
    h.title = fitLeft("NUOVO", 25);
    ASSERT_EQ(kept.assign(t.station.io.files, t.station.journal, place::kForwardOwnBid, t.clock.now(), "IK2ABC", {{9, h}}, fresh),
              kOk)
        << where;
    EXPECT_EQ(bids.count(fresh.at(0)), 0u) << where << ": " << fresh[0] << " given again";
  };
  cutEverywhere(setUp, run, check);
}

// ---------------------------------------------------------------------------
// A forwarding session's received messages: the BID record's expiry (a
// rewrite), then two messages taken. The BBS is told a message is held by
// the station's next F line, sent once its store returned: from then on the
// message must be live with its whole text, and its BID must be held (the
// BID is what refuses the message when it is offered again). A BID held
// before the run and not expired stays held.
TEST(PowerCutAt, ForwardedMessagesAndTheirBids) {
  static const char* const kTexts[] = {"primo\r\n", "secondo testo\r\n"};
  auto setUp = [](FaultyStation& t) {
    BidRecord bids;
    const int today = dayNumberOf(t.clock.now());
    ASSERT_EQ(bids.add(t.disk, "OLD_IW2BBS", today - 100), kOk);
    ASSERT_EQ(bids.add(t.disk, "KEPT_IW2BBS", today - 1), kOk);
  };
  auto run = [](Station& s, Acks& acks) {
    BidRecord bids;
    if (bids.load(s.io.files) != kOk) return;
    const int today = dayNumberOf(s.io.clock.now());
    if (bids.expire(s.io.files, today, 30) != kOk) return;
    for (int i = 0; i < 2; ++i) {
      ForwardedHeader fh;
      fh.from = "IW2XYZ";
      fh.to = "IK2ABC";
      fh.title = i == 0 ? "UNO" : "DUE";
      fh.bid = std::to_string(101 + i) + "_IW2BBS";
      int number = 0;
      if (storeForwardedMessage(s.messageBase, s.io.files, s.journal, bids, s.io.clock.now(), fh, kTexts[i], number) != kOk) {
        return;
      }
      acks.ack(fh.title + "=" + fh.bid);
    }
  };
  auto check = [](FaultyStation& t, const Acks& acks, const std::string& where) {
    expectWholeTexts(t, {{"UNO", kTexts[0]}, {"DUE", kTexts[1]}}, where);
    BidRecord kept;
    ASSERT_EQ(kept.load(t.station.io.files), kOk) << where;
    EXPECT_TRUE(kept.holds("KEPT_IW2BBS")) << where << ": a BID held before the expiry is gone";
    for (const std::string& a : acks.done) {
      const size_t eq = a.find('=');
      EXPECT_TRUE(liveWithTitle(t, a.substr(0, eq))) << where << ": " << a << " acknowledged and lost";
      EXPECT_TRUE(kept.holds(a.substr(eq + 1))) << where << ": " << a << " would be taken again";
    }
  };
  cutEverywhere(setUp, run, check);
}

// ---------------------------------------------------------------------------
// Log rotation: the old log is never lost, and once moved it stays moved.
TEST(PowerCutAt, LogRotation) {
  static const std::string old = std::string(static_cast<size_t>(kRotateAbove), 'x') + "\r\n";
  auto setUp = [](FaultyStation& t) { t.dir.write("KVT.LOG", old); };
  auto run = [](Station& s, Acks& acks) {
    rotateLogs(s.io.files, s.journal);
    acks.ack("rotated");
  };
  auto check = [](FaultyStation& t, const Acks& acks, const std::string& where) {
    const std::string aside = t.dir.exists("KVT.LO1") ? t.dir.read("KVT.LO1") : "";
    const std::string log = t.dir.read("KVT.LOG");
    EXPECT_TRUE(aside == old || log.compare(0, old.size(), old) == 0) << where << ": the old log lost";
    if (acks.has("rotated")) {
      EXPECT_EQ(aside, old) << where;
    }
  };
  cutEverywhere(setUp, run, check);
}

// ---------------------------------------------------------------------------
// The operator's requests ("I"): the dialogue closed and the main screen
// back without the disk notice, they are in the list on the disk; until
// then, the list is the old one or the new one, never a part of either.
TEST(PowerCutAt, TransferRequests) {
  // New requests, and Enter at the first one (the list emptied: it goes).
  const std::pair<const char*, const char*> dialogues[] = {{"d\rF1.TXT\rF2.TXT\r\r", "F1.TXT\r\nF2.TXT\r\n"},
                                                           {"d\r\r", "-"}};
  for (const auto& [keys, after] : dialogues) {
    const std::string typed = keys, newList = after;
    auto setUp = [typed](FaultyStation& t) {
      t.dir.write("DFIW2BSR", "OLD.TXT\r\n");
      t.keyboard.type(typed);
    };
    auto run = [](Station& s, Acks& acks) {
      takeTransferRequests(s);
      showNotices(s.io.screen, s.notices);  // as the main screen shows them
      if (screenText(s.io.screen).find("richieste non salvate") == std::string::npos) acks.done.push_back("requested");
    };
    auto check = [newList](FaultyStation& t, const Acks& acks, const std::string& where) {
      const std::string list = t.dir.exists("DFIW2BSR") ? t.dir.read("DFIW2BSR") : "-";
      EXPECT_TRUE(list == "OLD.TXT\r\n" || list == newList) << where << ": the list is \"" << list << "\"";
      if (acks.has("requested")) {
        EXPECT_EQ(list, newList) << where;
      }
    };
    cutEverywhere(setUp, run, check);
  }
}

// ---------------------------------------------------------------------------
// The selected entry is saved: once selected, a start-up comes back on it.
TEST(PowerCutAt, TheSelectedEntry) {
  auto setUp = [](FaultyStation& t) {
    ScheduleEntry e = t.station.schedule.entries[0];
    e.bbsCall = "IK2XYZ  ";
    e.callMinSec = "1000";
    t.station.schedule.entries.push_back(e);
    t.station.schedule.entryCount = 2;
  };
  auto run = [](Station& s, Acks& acks) {
    s.schedule.currentEntry = 2;
    selectEntryOf(s);
    acks.ack("selected");
  };
  auto check = [](FaultyStation& t, const Acks& acks, const std::string& where) {
    if (acks.has("selected")) {
      EXPECT_EQ(t.station.schedule.currentEntry, 2) << where;
    }
  };
  cutEverywhere(setUp, run, check);
}

// ---------------------------------------------------------------------------
// The file of messages read whole, rewritten without its old and damaged
// lines: the ones still remembered are never lost (they would be stored
// twice when the BBS lists them again).
TEST(PowerCutAt, TheReadMessagesFileRewritten) {
  auto setUp = [](FaultyStation& t) {
    std::string file = "01/01/26:1:\r\ngarbage\r\n";
    for (int n = 100; n < 130; ++n) file += "05/03/26:" + std::to_string(n) + ":\r\n";
    t.dir.write("AFIW2BSR", file);
  };
  auto run = [](Station& s, Acks& acks) {
    std::vector<ReadMessage> read;
    loadReadMessages(s.io.files, "IW2BSR  ", "05/03/26", read);
    acks.ack("loaded");
    // A later step's directory sync (any synced rename of the call) makes
    // the rewrite's name durable: its lines must be on the disk by then.
    s.io.files.syncDirectory();
  };
  auto check = [](FaultyStation& t, const Acks&, const std::string& where) {
    std::vector<ReadMessage> read;
    ASSERT_EQ(loadReadMessages(t.disk, "IW2BSR  ", "05/03/26", read), kOk) << where;
    ASSERT_EQ(read.size(), 30u) << where << ": remembered messages lost";
    EXPECT_EQ(read.front().bbsNumber, "100") << where;
  };
  cutEverywhere(setUp, run, check);
}

// A new station's KVT.MES, made by its first start-up, holds the entry
// selected after it: the index's creation is made durable by
// itself, not by a later sync of the directory (here the working-directory
// check's probe cannot be created, so it syncs nothing).
TEST(PowerCutAt, ANewIndexHoldsTheSelectedEntry) {
  for (const NeverSynced mode : {NeverSynced::Empty, NeverSynced::Absent}) {
    FaultyStation t;
    writeConfig(t);
    t.disk.remove("KVT.MES");
    PowerCutFiles cutting(t.disk, mode);
    FaultyFiles files(cutting);
    files.failCreate(kStorageProbeName, kErrPermissionDenied);
    Station s(Platform{t.clock, t.link, t.screen, t.keyboard, files, t.printer, t.tone, t.waiter});
    ASSERT_TRUE(startUp(s));
    s.schedule.currentEntry = 2;
    ASSERT_TRUE(selectEntryOf(s).profileFound);
    ASSERT_EQ(cutting.cut(), kOk);
    restart(t);
    EXPECT_EQ(t.station.schedule.currentEntry, 2) << (mode == NeverSynced::Empty ? "empty" : "absent");
  }
}

}  // namespace
}  // namespace kvt
