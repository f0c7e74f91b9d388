#include "core/storage_check.h"

#include <gtest/gtest.h>

#include "app/test_station.h"
#include "platform/errors.h"

namespace kvt {
namespace {

// A disk may take the bytes and refuse them only at the sync (space given
// out as the data are written back): the probe's sync is what finds it.
TEST(StorageCheck, AFailedSyncMeansTheDirectoryTakesNoWrites) {
  struct Case {
    int err;
    const char* notice;
  };
  const Case cases[] = {{kErrDiskFull, "Disco pieno"}, {kErrDeviceIo, "Non posso scrivere nella directory di lavoro"}};
  for (const Case& c : cases) {
    TestStation t;
    t.files.fail(FaultyFiles::Op::Sync, kStorageProbeName, c.err);
    EXPECT_FALSE(checkStorage(t.station.io.files, t.station.notices, t.station.io.screen)) << c.err;
    EXPECT_EQ(t.station.notices.store.rfind(c.notice, 0), 0u) << t.station.notices.store;
    EXPECT_FALSE(t.dir.exists(kStorageProbeName));
    t.files.heal();
    EXPECT_TRUE(checkStorage(t.station.io.files, t.station.notices, t.station.io.screen));
    EXPECT_TRUE(t.station.notices.store.empty());
  }
}

}  // namespace
}  // namespace kvt
