#include "core/log_rotation.h"

#include <gtest/gtest.h>

#include "core/error_places.h"
#include "core/test_files.h"
#include "core/test_kit.h"
#include "platform/errors.h"

namespace kvt {
namespace {

struct LogRotation : ::testing::Test {
  LogRotation() {
    ts.clock.setTimeOfDay(0, 0, 30);
    ts.stamps.date = "02/01/25";
  }
  CoreKit ts;
};

TEST_F(LogRotation, OnlyALogAboveOneMegabyteMovesAside) {
  const std::string big(static_cast<size_t>(kRotateAbove) + 1, 'x');
  const std::string atLimit(static_cast<size_t>(kRotateAbove), 'y');
  ts.dir.put("KVT.LOG", big);
  ts.dir.put("KVT.LO1", "older copy\r\n");
  ts.dir.put("KVT.ERR", atLimit);
  ts.dir.put("KVT.CAN", big);

  EXPECT_EQ(rotateLogs(ts.files, ts.journal), 2);
  // The whole old log is kept, the older copy replaced.
  EXPECT_EQ(ts.dir.contents("KVT.LO1"), big);
  EXPECT_EQ(ts.dir.contents("KVT.CA1"), big);
  EXPECT_FALSE(ts.dir.exists("KVT.CAN"));
  // Exactly 1 MB is not above the limit.
  EXPECT_EQ(ts.dir.contents("KVT.ERR"), atLimit);
  EXPECT_FALSE(ts.dir.exists("KVT.ER1"));
  // The new log starts with where the old ones went.
  EXPECT_EQ(ts.dir.contents("KVT.LOG"), lines({"02/01/25 00:00:30 KVT.LOG spostato in KVT.LO1",
                                           "02/01/25 00:00:30 KVT.CAN spostato in KVT.CA1"}));

  // A day later the small new logs stay.
  EXPECT_EQ(rotateLogs(ts.files, ts.journal), 0);
  EXPECT_EQ(ts.dir.contents("KVT.LO1"), big);
}

TEST_F(LogRotation, MissingLogsAreNoErrorAndAFailedMoveKeepsTheLog) {
  EXPECT_EQ(rotateLogs(ts.files, ts.journal), 0);
  EXPECT_FALSE(ts.dir.exists("KVT.ERR"));

  const std::string big(static_cast<size_t>(kRotateAbove) + 10, 'x');
  ts.dir.put("KVT.CAN", big);
  ts.files.fail(FaultyFiles::Op::Rename, "KVT.CAN", kErrPermissionDenied);
  EXPECT_EQ(rotateLogs(ts.files, ts.journal), 0);
  EXPECT_EQ(ts.dir.contents("KVT.CAN"), big);
  EXPECT_TRUE(hasPlace(ts.dir.contents("KVT.ERR"), place::kRotateLog));
}

}  // namespace
}  // namespace kvt
