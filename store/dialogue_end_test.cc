/*
 * Calls endDialogue on a fake station and checks what it leaves on the link, in the call state and
 * in the files, once with a working index and once with one that will not open.
 */
#include "store/dialogue_end.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/station.h"
#include "core/test_station.h"
#include "platform/errors.h"
#include "store/message_index.h"
#include "store/read_queue.h"

namespace kvt {
namespace {

// The bye closes the batch and brings the waiting messages' file up to the
// list in memory; it goes out even when the index cannot be opened.
TEST(EndingTheDialogue, SaysByeClosesTheBatchAndSavesTheWaitingList) {
  TestStation t;
  t.clock.setWall(WallTime{2026, 3, 5, 14, 7, 30});
  t.dir.write("KVT.MES", "\r\n");
  {
    std::unique_ptr<RecordFile> index;
    ASSERT_EQ(t.files.openRecords(kIndexName, index), 0);
    ControlRecord control;
    // Set as an open batch leaves it; byte 75 of KVT.MES holds this flag and must read 0 after the
    // bye.
    control.dirtyFlag = "1";
    ASSERT_EQ(writeControl(*index, control), 0);
  }
  Registration& reg = t.station.reg;
  reg.bbsCall = "IW2BSR";
  reg.waitingLoaded = true;
  // This flag is what makes endDialogue save the list, and the save must clear it again.
  reg.waitingUnsaved = true;
  reg.waiting = {ListedMessage{0, "  101", "  101 B lista"}};
  t.station.call.step = Reading;

  endDialogue(t.station);
  EXPECT_EQ(t.link.written(), "B\r");
  EXPECT_EQ(t.station.call.step, Idle);
  EXPECT_EQ(t.waiter.totalPaused, 0.2);
  EXPECT_EQ(t.dir.read("KVT.MES").substr(75, 1), "0");
  EXPECT_EQ(t.dir.read(readQueueName("IW2BSR")), encodeListedMessage(reg.waiting[0]) + "\r\n");
  EXPECT_FALSE(reg.waitingUnsaved);
  const std::string log = t.dir.read("KVT.LOG");
  // The log line carries the clock's second, 30 here.
  EXPECT_NE(log.find(":30 B\r\n"), std::string::npos) << log;
  EXPECT_FALSE(t.dir.exists("KVT.ERR"));
}

TEST(EndingTheDialogue, AnIndexThatCannotBeOpenedStillSaysBye) {
  TestStation t;
  t.station.call.step = Reading;
  // This error is the 61 looked for in KVT.ERR below.
  t.files.failOpenRecords(kIndexName, kErrDiskFull);
  endDialogue(t.station);
  EXPECT_EQ(t.link.written(), "B\r");
  EXPECT_EQ(t.station.call.step, Idle);
  EXPECT_NE(t.dir.read("KVT.ERR").find(" ERRORE  61 "), std::string::npos) << t.dir.read("KVT.ERR");
}

}  // namespace
}  // namespace kvt
