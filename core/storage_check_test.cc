#include "core/storage_check.h"

#include <gtest/gtest.h>

#include "core/test_kit.h"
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
    CoreKit t;
    t.files.fail(FaultyFiles::Op::Sync, kStorageProbeName, c.err);
    EXPECT_FALSE(checkStorage(t.files, t.notices, t.screen)) << c.err;
    EXPECT_EQ(t.notices.store.rfind(c.notice, 0), 0u) << t.notices.store;
    EXPECT_FALSE(t.dir.exists(kStorageProbeName));
    t.files.heal();
    EXPECT_TRUE(checkStorage(t.files, t.notices, t.screen));
    EXPECT_TRUE(t.notices.store.empty());
  }
}

}  // namespace
}  // namespace kvt
