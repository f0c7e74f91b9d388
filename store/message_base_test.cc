#include "store/message_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/error_places.h"
#include "store/test_kit.h"
#include "platform/errors.h"

namespace kvt {
namespace {

// The index with its writes counted: the one numbered failAt fails.
class CountedRecords : public RecordFile {
 public:
  CountedRecords(RecordFile& inner, int failAt) : inner_(inner), failAt_(failAt) {}
  int read(int number, Record& out) override { return inner_.read(number, out); }
  int write(int number, const Record& data) override {
    ++writes;
    if (writes == failAt_) return kErrDiskFull;
    return inner_.write(number, data);
  }
  int sync() override { return inner_.sync(); }
  int close() override { return inner_.close(); }
  int writes = 0;

 private:
  RecordFile& inner_;
  int failAt_;
};

class MessageBaseTest : public ::testing::Test {
 protected:
  MessageBaseTest() {
    t.dir.put("KVT.MES", "\r\n");
    EXPECT_EQ(t.files.openRecords(kIndexName, file), 0);
  }
  std::string record(int n) { return t.dir.contents("KVT.MES").substr(static_cast<size_t>(n - 1) * 128, 128); }
  MessageHeader header(std::string_view status) {
    MessageHeader h;
    blankTextFields(h);
    h.status = std::string(status);
    h.title = "PROVA";
    return h;
  }
  // Takes a number and adds a header with it, the index's failAt-th write
  // failing (0: none). Returns the number, 0 when none was taken or the
  // header was not added.
  int add(std::string_view status, int failAt = 0) {
    CountedRecords index(*file, failAt);
    ControlRecord control;
    bool damagedLogged = false;
    bool fullLogged = false;
    const int n = base.takeNumber(index, control, places, damagedLogged, fullLogged, "riga").number;
    if (n == 0) return 0;
    const bool added = base.addHeader(index, control, n, header(status), place::kRegisterHeader, "riga");
    writes = index.writes;
    return added ? n : 0;
  }

  StoreKit t;
  MessageBase base{t.files, t.journal};
  std::unique_ptr<RecordFile> file;
  const NumberPlaces places{place::kRegisterHeader, place::kRegisterDamagedControl, place::kRegisterNumberTooLarge};
  int writes = 0;
};

// A live header leaves a closed batch closed; a deleted one opens the batch
// before it reaches the disk (three writes: flag, header, number).
TEST_F(MessageBaseTest, ADeletedHeaderOpensTheBatchALiveOneDoesNot) {
  ASSERT_EQ(add(" "), 2);
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(record(1)[75], '0');
  EXPECT_EQ(record(2)[0], ' ');
  ASSERT_EQ(add("D"), 3);
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(record(1)[75], '1');
  // A live header after it keeps the batch open: its headers still lack
  // their texts.
  ASSERT_EQ(add(" "), 4);
  EXPECT_EQ(record(1)[75], '1');
  ControlRecord c;
  ASSERT_EQ(readControl(*file, c), 0);
  EXPECT_EQ(lastNumberOf(c), 4);
  EXPECT_FALSE(t.dir.exists("KVT.ERR"));
}

// The ControlRecord that hands the number out fails: lastNumber stays, the
// header is in the file (so the number is not given again) and not live.
TEST_F(MessageBaseTest, ANumberNotHandedOutLeavesNoLiveHeader) {
  for (const char* status : {" ", "D"}) {
    const int failAt = std::string(status) == "D" ? 3 : 2;
    const int before = [&] {
      ControlRecord c;
      readControl(*file, c);
      return lastNumberOf(c);
    }();
    const int n = static_cast<int>((t.dir.contents("KVT.MES").size() + 127) / 128) + 1;
    EXPECT_EQ(add(status, failAt), 0) << status;
    ControlRecord c;
    ASSERT_EQ(readControl(*file, c), 0);
    EXPECT_EQ(lastNumberOf(c), before) << status;
    EXPECT_EQ(record(n)[0], 'D') << status;
    const std::string err = t.dir.contents("KVT.ERR");
    EXPECT_NE(err.find(" ERRORE  61  IN RIGA  7010 "), std::string::npos) << err;
    EXPECT_NE(err.find("riga"), std::string::npos) << err;
    t.dir.remove("KVT.ERR");
  }
  // The next number lies past both headers left behind.
  EXPECT_EQ(add(" "), 4);
}

// The damaged-ControlRecord and base-full lines: once while the caller keeps
// its flags (a list), again with fresh ones (each composed message).
TEST_F(MessageBaseTest, DamagedAndFullAreLoggedOncePerCallerFlags) {
  ControlRecord c;
  ASSERT_EQ(readControl(*file, c), 0);
  c.number = static_cast<float>(kMaxMessageNumber);  // far past the file's end
  ASSERT_EQ(writeControl(*file, c), 0);
  bool damagedLogged = false;
  bool fullLogged = false;
  for (int i = 0; i < 2; ++i) {
    ControlRecord read;
    const TakenNumber n = base.takeNumber(*file, read, places, damagedLogged, fullLogged, {});
    EXPECT_EQ(n.number, 2);  // the records in the file are the truth
    EXPECT_FALSE(n.full);
  }
  EXPECT_TRUE(damagedLogged);
  // A file that holds number 9999 is full.
  MessageHeader h = header(" ");
  ASSERT_EQ(writeHeader(*file, kMaxMessageNumber, h), 0);
  c.number = static_cast<float>(kMaxMessageNumber);
  ASSERT_EQ(writeControl(*file, c), 0);
  for (int i = 0; i < 2; ++i) {
    ControlRecord read;
    const TakenNumber n = base.takeNumber(*file, read, places, damagedLogged, fullLogged, {});
    EXPECT_EQ(n.number, 0);
    EXPECT_TRUE(n.full);
  }
  bool freshDamaged = false;
  bool freshFull = false;
  ControlRecord read;
  EXPECT_TRUE(base.takeNumber(*file, read, places, freshDamaged, freshFull, {}).full);
  const std::string err = t.dir.contents("KVT.ERR");
  size_t damaged = 0, full = 0;
  for (size_t at = err.find(" 7090 "); at != std::string::npos; at = err.find(" 7090 ", at + 1)) ++damaged;
  for (size_t at = err.find(" 7030 "); at != std::string::npos; at = err.find(" 7030 ", at + 1)) ++full;
  EXPECT_EQ(damaged, 1u) << err;
  EXPECT_EQ(full, 2u) << err;
}

// One operation uses the kept handle and leaves it open; without one it
// opens its own and closes it.
TEST_F(MessageBaseTest, UseTakesTheKeptHandleOrOpensOne) {
  std::unique_ptr<RecordFile> opened;
  RecordFile* own = base.use(opened, place::kCloseBatch, {});
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own, opened.get());
  base.done(opened, place::kCloseBatch, {});
  EXPECT_FALSE(opened);

  ASSERT_EQ(base.open(place::kListIndexOpen, {}), 0);
  RecordFile* kept = base.use(opened, place::kCloseBatch, {});
  EXPECT_EQ(kept, base.index());
  EXPECT_FALSE(opened);
  base.done(opened, place::kCloseBatch, {});
  EXPECT_TRUE(base.isOpen());
  base.close(place::kListIndexOpen, {});
  EXPECT_FALSE(base.isOpen());

  t.files.failOpenRecords(kIndexName, kErrPermissionDenied);
  EXPECT_EQ(base.use(opened, place::kCloseBatch, "B"), nullptr);
  EXPECT_NE(base.open(place::kListIndexOpen, {}), 0);
  EXPECT_FALSE(base.isOpen());
  const std::string err = t.dir.contents("KVT.ERR");
  EXPECT_NE(err.find(" 7060 "), std::string::npos) << err;
  EXPECT_NE(err.find(" 7000 "), std::string::npos) << err;
}

}  // namespace
}  // namespace kvt
