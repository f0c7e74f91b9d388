/*
 * Writes small message bases to a temporary directory and checks what checkBase says about them.
 * Base builds a whole one and keeps its headers and control record in memory, so a test can alter
 * them and then call save() to bring the index up to date. The table test damages a new base per
 * case and looks for the expected problem text.
 */
#include "tools/soak/base_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "platform/files.h"
#include "platform/temp_dir.h"
#include "store/message_index.h"

namespace soak {
namespace {

// A base of three messages as the station leaves it after a call: two
// bulletins of the simulator and one other message, the batch closed.
struct Base {
  Base() {
    control.number = 4;
    control.dirtyFlag = "0";
    // The title is already cut to the 25 characters of its field: "Bollettino 10233 di IK2XYZ" has
    // 26 and loses its last letter.
    header(2, "IK2XYZ", "Bollettino 10233 di IK2XY");
    header(3, "I2KFX", "Bollettino 10232 di I2KFX");
    header(4, "IW2ABC", "Sked domenica 144.800");
    dir.write("MSG2.DAT", "Bollettino numero 10233 per ALL.\r\n73\r\n");
    dir.write("MSG3.DAT", "Bollettino numero 10232 per SAT.\r\n73\r\n");
    dir.write("MSG4.DAT", "Ciao Marco\r\n");
    save();
  }
  void header(int n, const std::string& from, const std::string& title) {
    kvt::MessageHeader h;
    h.number = static_cast<float>(n);
    h.from = kvt::fitLeft(from, 8);
    h.title = kvt::fitLeft(title, 25);
    headers[n] = h;
  }
  // ASSERT_EQ returns from the function it stands in, which a constructor does not allow; hence a
  // void function of its own that the constructor calls.
  void save() {
    std::unique_ptr<kvt::RecordFile> index;
    ASSERT_EQ(files.openRecords(kvt::kIndexName, index), 0);
    ASSERT_EQ(kvt::writeControl(*index, control), 0);
    for (const auto& [n, h] : headers) ASSERT_EQ(kvt::writeHeader(*index, n, h), 0);
    index->close();
  }

  // dir comes before files, which is built from its path; members are initialised in the order of
  // declaration.
  kvt::TempDir dir;
  kvt::DiskFiles files{dir.path()};
  kvt::ControlRecord control;
  std::map<int, kvt::MessageHeader> headers;
};

class BaseCheck : public ::testing::Test, public Base {};

TEST_F(BaseCheck, AWholeBaseIsConsistent) {
  const BaseReport r = checkBase(dir.path());
  EXPECT_TRUE(r.consistent()) << r.problems.front();
  EXPECT_EQ(r.summary(), "base: last number 4, 3 live (2 bulletins of the simulator), 0 deleted, consistent");
}

TEST_F(BaseCheck, EachDamageIsFound) {
  struct Case {
    const char* name;
    std::function<void(Base&)> damage;
    const char* problem;
  } cases[] = {
      {"text missing", [](Base& b) { std::remove((b.dir.path() + "/MSG3.DAT").c_str()); },
       "live header 3 without its text"},
      {"text empty", [](Base& b) { b.dir.write("MSG4.DAT", ""); }, "live header 4 without its text"},
      {"stored twice",
       [](Base& b) {
         b.header(5, "IK2XYZ", "Bollettino 10233 di IK2XY");
         b.control.number = 5;
         b.dir.write("MSG5.DAT", "Bollettino numero 10233 per ALL.\r\n");
       },
       "message 5 stored again (first as 2)"},
      {"another text", [](Base& b) { b.dir.write("MSG2.DAT", "Bollettino numero 10232 per SAT.\r\n"); },
       "message 2 (Bollettino 10233 di IK2XY) has another text"},
      {"batch open", [](Base& b) { b.control.dirtyFlag = "1"; }, "the registration batch is still open"},
      {"numbered wrong", [](Base& b) { b.headers[3].number = 7; }, "record 3 holds number 7"},
      {"records missing", [](Base& b) { b.control.number = 9; }, "KVT.MES holds 4 records, last number 9"},
  };
  for (const Case& c : cases) {
    Base fresh;  // each damage on its own base
    c.damage(fresh);
    // Some cases change files at once, others only the headers or control record in memory; those
    // reach the disk here, so save() must follow the damage.
    fresh.save();
    const BaseReport r = checkBase(fresh.dir.path());
    ASSERT_FALSE(r.consistent()) << c.name;
    bool found = false;
    // The expected text may stand in any of the problems, so a damage that raises several does not
    // depend on their order.
    for (const auto& p : r.problems) found |= p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << c.name << ": " << r.problems.front();
  }
  // A deleted header needs no text.
  headers[3].status = "D";
  // Record 3 stays in the index with status "D"; checkBase counts it as deleted before it looks
  // for MSG3.DAT.
  std::remove((dir.path() + "/MSG3.DAT").c_str());
  save();
  const BaseReport r = checkBase(dir.path());
  EXPECT_TRUE(r.consistent());
  EXPECT_EQ(r.deleted, 1);
}

}  // namespace
}  // namespace soak
