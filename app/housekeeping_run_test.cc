// Housekeeping through the main loop, on fakes: midnight expiry and packing
// of a nearly full base, a call after it, and a full base without KEEP.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/startup.h"
#include "core/error_places.h"
#include "core/test_files.h"
#include "app/faulty_station.h"
#include "store/message_index.h"

namespace kvt {
namespace {

using transfer_test::FaultyStation;

// A BBS that takes queued messages, lists its own and lets them be read.
class ListingBbs {
 public:
  ListingBbs(FakeLink& link, std::vector<std::string> titles) : link_(link), titles_(std::move(titles)) {
    link_.onWrite = [this](std::string_view bytes) {
      for (char c : bytes) {
        if (c != '\r') {
          partial_.push_back(c);
          continue;
        }
        const std::string line = partial_;
        partial_.clear();
        onLine(line);
      }
    };
  }
  ~ListingBbs() { link_.onWrite = nullptr; }

  struct Message {
    std::string subject;
    std::vector<std::string> text;
  };
  std::vector<Message> received;
  std::vector<std::string> commands;

 private:
  void say(const std::string& text) { link_.feed(text + "\r"); }
  void prompt() { say("IW2BSR BBS>"); }
  void onLine(const std::string& line) {
    if (mode_ == 0) {  // the TNC
      if (line == "MON OFF") say("MONITOR was ON");
      if (line.rfind("C ", 0) == 0) {
        mode_ = 1;
        say("*** CONNECTED to " + line.substr(2));
        prompt();
      }
      return;
    }
    if (mode_ == 2) {
      received.back().subject = line;
      mode_ = 3;
      say("Enter text, end with /EX:");
      return;
    }
    if (mode_ == 3) {
      if (line == "/EX") {
        mode_ = 1;
        prompt();
      } else {
        received.back().text.push_back(line);
      }
      return;
    }
    if (mode_ != 1) return;
    commands.push_back(line);
    if (line.size() >= 3 && line[0] == 'S' && line[2] == ' ') {
      received.push_back({});
      mode_ = 2;
      say("Enter title of message:");
    } else if (line == "L") {
      for (size_t i = 0; i < titles_.size(); ++i) {
        std::string l(60, ' ');
        l.replace(0, 5, std::to_string(20001 + i));
        l.replace(6, 5, "  123");
        l.replace(13, 5, "TUTTI");
        l.replace(19, 6, "IW2BSR");
        l.replace(34, titles_[i].size(), titles_[i]);
        say(l);
      }
      prompt();
    } else if (line.rfind("R ", 0) == 0) {
      say("text of " + titles_[static_cast<size_t>(std::stoi(line.substr(2)) - 20001)]);
      prompt();
    } else if (line == "B") {
      mode_ = 4;
      say("*** DISCONNECTED");
    }
  }

  FakeLink& link_;
  std::vector<std::string> titles_;
  std::string partial_;
  int mode_ = 0;
};

struct Station9k : FaultyStation {
  Station9k(const std::string& hLine, const std::string& hours = "0023") {
    dir.write("KVT.CNF", lines({"CCOM1:9600,N,8,1", hLine, "SFBB     01071420000035BBS>04", "fine"}));
    dir.write("KVT.DAT", lines({"IW2BSR          0500FBB     " + hours, "fine"}));
  }

  // Messages 2..count+1 written straight to the disk: "T<n>", dated old
  // (n divisible by 3) or recent, with the text "text of T<n>".
  void base(int count, const std::string& oldDate, const std::string& recentDate) {
    // The index is put together in memory and written in one go: through
    // the record seam it would be ten thousand separate writes.
    std::string index(static_cast<size_t>(count + 1) * RecordFile::kRecordSize, '\0');
    const auto put = [&](int n, const IndexRecord& r) {
      const RecordFile::Record bytes = encodeRecord(r);
      std::copy(bytes.begin(), bytes.end(), index.begin() + static_cast<std::ptrdiff_t>(n - 1) * static_cast<std::ptrdiff_t>(RecordFile::kRecordSize));
    };
    MessageHeader h;
    for (int n = 2; n <= count + 1; ++n) {
      h.type = "B ";
      h.from = "IW2BSR  ";
      h.to = "TUTTI   ";
      h.date = n % 3 == 0 ? oldDate : recentDate;
      h.time = "12:00";
      h.title = fitLeft("T" + std::to_string(n), 25);
      h.number = static_cast<float>(n);
      h.size = "   100";
      put(n, h);
      dir.write(messageFileName(n), "text of T" + std::to_string(n) + "\r\n");
    }
    ControlRecord c;
    c.number = static_cast<float>(count + 1);
    c.dirtyFlag = "0";
    c.scheduleIndex = 1;
    put(1, c);
    dir.write(kIndexName, index);
  }

  // Every live header as title -> its fields but the number, and its text.
  std::map<std::string, std::string> live() {
    std::map<std::string, std::string> out;
    std::unique_ptr<RecordFile> index;
    EXPECT_EQ(disk.openRecords(kIndexName, index), 0);
    ControlRecord c;
    readControl(*index, c);
    for (int n = 2; n <= lastNumberOf(c); ++n) {
      MessageHeader h;
      readHeader(*index, n, h);
      if (isDeleted(h)) continue;
      EXPECT_EQ(static_cast<int>(h.number), n);
      const std::string title = h.title.substr(0, h.title.find(' '));
      EXPECT_EQ(out.count(title), 0u) << title;
      out[title] = h.type + h.from + h.to + h.atBbs + h.date + h.time + h.size + "|" + dir.read(messageFileName(n));
    }
    return out;
  }

  void runUntil(const std::string& hhmmss) {
    for (int i = 0; i < 10000 && timeOfDayText(clock.now()) != hhmmss; ++i) runPass(station);
  }
};

// 9,990 messages, a third of them older than KEEP=30 days: after midnight
// the old ones expire and the base is packed; a call then sends the queue,
// which names the right messages, and stores 20 new ones.
TEST(HousekeepingRun, NearlyFullBaseExpiresPacksAndTakesACall) {
  Station9k r("HTNC=K BEEP=N MYCALL=IK2ABC KEEP=30");
  r.base(9990, "15/01/24", "20/02/24");
  r.dir.write("MFIW2BSR", lines({" 9000 ", " 9001 "}));  // old T9000 is queued
  const auto before = r.live();
  ASSERT_EQ(before.size(), 9990u);
  r.clock.setWall(WallTime{2024, 2, 29, 23, 59, 50, 0});
  ASSERT_TRUE(startUp(r.station)) << r.station.stopMessage;
  ListingBbs bbs(r.link, [] {
    std::vector<std::string> t;
    for (int i = 1; i <= 20; ++i) t.push_back("N" + std::to_string(i));
    return t;
  }());
  r.station.housekeeping.doneDay = "29/02/24";  // the day of start-up is done
  r.runUntil("00:01:00");

  // Expired: the old ones but the queued T9000.
  int old = 0;
  for (int n = 2; n <= 9991; ++n) old += n % 3 == 0 && n != 9000 ? 1 : 0;
  auto packed = r.live();
  EXPECT_EQ(packed.size(), 9990u - static_cast<size_t>(old));
  EXPECT_EQ(lastNumberOf(r.control()), 9991 - old);
  EXPECT_NE(r.dir.read("KVT.LOG").find("Scaduti" + numberText(old) + " messaggi oltre 30 giorni"), std::string::npos);
  for (const auto& [title, fields] : packed) EXPECT_EQ(fields, before.at(title)) << title;
  EXPECT_EQ(packed.count("T9000"), 1u);
  EXPECT_EQ(packed.count("T9"), 0u);

  r.runUntil("01:06:00");  // the first call after midnight is at 01:05
  // The queue sent T9000 and T9001, by their new numbers.
  ASSERT_EQ(bbs.received.size(), 2u) << r.dir.read("KVT.LOG") << r.dir.read("KVT.ERR");
  EXPECT_EQ(bbs.received[0].text, std::vector<std::string>{"text of T9000"});
  EXPECT_EQ(bbs.received[1].text, std::vector<std::string>{"text of T9001"});
  EXPECT_FALSE(r.dir.exists("MFIW2BSR"));
  auto after = r.live();
  EXPECT_EQ(after.size(), packed.size() + 20);
  for (int i = 1; i <= 20; ++i) {
    const std::string title = "N" + std::to_string(i);
    ASSERT_EQ(after.count(title), 1u) << title;
    EXPECT_NE(after[title].find("text of " + title + "\r\n"), std::string::npos) << after[title];
    after.erase(title);
  }
  EXPECT_EQ(after, packed);
  EXPECT_EQ(r.control().dirtyFlag, "0");
}

// Without KEEP nothing expires or is packed, however old or full; a full
// base says so on row 24 and in KVT.ERR.
TEST(HousekeepingRun, WithoutKeepAFullBaseIsLeftAndShowsTheNotice) {
  Station9k r("HTNC=K BEEP=N MYCALL=IK2ABC", "1012");  // no call at night
  r.base(9997, "01/01/20", "01/01/20");
  r.dir.write("MSG2.DAT", "first\r\n");
  {
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(r.disk.openRecords(kIndexName, index), 0);
    MessageHeader h;
    readHeader(*index, 3, h);
    h.status = "D";
    writeHeader(*index, 3, h);
  }
  const std::string indexBefore = r.dir.read("KVT.MES");
  r.clock.setWall(WallTime{2024, 2, 29, 23, 59, 50, 0});
  ASSERT_TRUE(startUp(r.station)) << r.station.stopMessage;
  r.runUntil("00:03:00");
  EXPECT_EQ(r.dir.read("KVT.MES"), indexBefore);
  EXPECT_TRUE(r.dir.exists("MSG3.DAT"));  // a deleted header's text is not touched either
  EXPECT_TRUE(r.station.notices.full.empty());

  // One more message fills it.
  r.base(9998, "01/01/20", "01/01/20");
  r.runUntil("00:05:00");
  EXPECT_EQ(r.station.notices.full.rfind("Archivio pieno: ", 0), 0u);
  EXPECT_NE(r.screen.rowText(24).find("Archivio pieno: "), std::string::npos);
  EXPECT_TRUE(hasPlace(r, place::kBaseFull));
  EXPECT_EQ(lastNumberOf(r.control()), 9999);
}

}  // namespace
}  // namespace kvt
