// The operator's dialogues, then a call: what the "I" and "M" keys queue is
// what the next call serves, against the scripted BBS and the FBB of the
// calls' test support.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/station_select.h"
#include "calls/download.h"
#include "calls/fbb_test_support.h"
#include "calls/call.h"
#include "calls/transfer_test_support.h"
#include "desk/composition.h"
#include "desk/transfer_requests.h"
#include "platform/errors.h"
#include "app/faulty_station.h"
#include "store/message_index.h"
#include "store/pending_lists.h"
#include "app/test_call_station.h"

namespace kvt {
namespace {

using fbb_test::Fbb;
using transfer_test::FaultyStation;
using transfer_test::ScriptedBbs;

// The "M" key as the main loop wires it: a queued message gives the next
// call a message phase.
void compose(Station& station) {
  if (composeMessage(station)) station.pending.messagesDone = false;
}

class RequestsMeetOpenLists : public ::testing::Test {
 protected:
  void callBbs() {
    testing::records(st.call).callActive = true;
    testing::enterStep(st.call, Step::Command);
    st.wire.setReceive(ReceiveMode::On);
    bbs.reconnect();
    bbs.prompt();
    bbs.run(st);
    while (fs.link.hasIncoming()) testing::onSerialData(st);
    st.reader.dropPartial();
  }
  FaultyStation fs;
  Station& st = fs.station;
  ScriptedBbs bbs{fs.link, fs.waiter};
};

// A list written while the entry's lists are open replaces the open one:
// only the new requests are served, each once.
TEST_F(RequestsMeetOpenLists, NewListReplacesTheOpenOne) {
  fs.dir.write("DFIW2BSR", "OLD1\r\nOLD2\r\n");
  bbs.files["NEW"] = {"new text"};
  selectEntryOf(st);
  fs.keyboard.type("d\rNEW\r\r");
  takeTransferRequests(st);
  EXPECT_FALSE(st.pending.downloadsDone);
  callBbs();
  EXPECT_EQ(bbs.commands, (std::vector<std::string>{"D NEW", "L", "B"}));
  EXPECT_EQ(fs.dir.read("NEW"), "new text\r\n");
  EXPECT_FALSE(fs.dir.exists("DFIW2BSR"));
}

// After the phase has served its list, requests typed in the same run go
// out at the next call, without waiting for the entry to be selected again.
TEST_F(RequestsMeetOpenLists, RequestsAfterThePhaseRan) {
  fs.dir.write("UFIW2BSR", "A.TXT\r\n");
  fs.dir.write("A.TXT", "a\r\n");
  fs.dir.write("B.TXT", "b\r\n");
  selectEntryOf(st);
  callBbs();
  ASSERT_EQ(bbs.uploads.size(), 1u);
  EXPECT_TRUE(st.pending.uploadsDone);

  fs.keyboard.type("u\rB.TXT\r\r");
  takeTransferRequests(st);
  EXPECT_FALSE(st.pending.uploadsDone);
  callBbs();
  ASSERT_EQ(bbs.uploads.size(), 2u);
  EXPECT_EQ(bbs.uploads[1].first, "B.TXT");
  EXPECT_EQ(bbs.uploads[1].second, std::vector<std::string>{"b"});
  EXPECT_FALSE(fs.dir.exists("UFIW2BSR"));
}

// A list removed with Enter at the first request is gone for the phases too.
TEST_F(RequestsMeetOpenLists, RemovedListIsNotServed) {
  fs.dir.write("DFIW2BSR", "OLD\r\n");
  selectEntryOf(st);
  fs.keyboard.type("d\r\r");
  takeTransferRequests(st);
  EXPECT_TRUE(st.pending.downloadsDone);
  EXPECT_EQ(st.pending.downloadList, nullptr);
  callBbs();
  EXPECT_EQ(bbs.commands, (std::vector<std::string>{"L", "B"}));
  EXPECT_EQ(fs.errors(), (std::vector<std::string>{}));
}

// Failures of the list file: logged, the dialogue goes on; a new list not
// written whole leaves the open one as it was (the disk notice says so).
TEST_F(RequestsMeetOpenLists, Failures) {
  struct Case {
    const char* name;
    std::function<void(FaultyStation&)> inject;
    const char* keys;
    std::vector<std::string> errors;
    const char* dfAfter;   // "-" = none
    const char* served;    // the request the open list gives the phase, "" none
  } cases[] = {
      {"list cannot be created: the open one stays",
       [](FaultyStation& f) { f.files.failCreate("DFIW2BSR.NEW", kErrPermissionDenied); }, "d\rNEW\r\r",
       {"70 5000"}, "OLD\r\n", "OLD"},
      {"a request cannot be written: the open one stays",
       [](FaultyStation& f) { f.files.failWrite("DFIW2BSR.NEW", kErrDiskFull, 1); }, "d\rLOST\rKEPT\r\r",
       {"61 5010"}, "OLD\r\n", "OLD"},
      {"the emptied list cannot be deleted: the open one stays",
       [](FaultyStation& f) { f.files.failRemove("DFIW2BSR", kErrPermissionDenied); }, "d\r\r", {"70 5020"},
       "OLD\r\n", "OLD"},
      {"the new list cannot be opened for the phases",
       [](FaultyStation& f) { f.files.failOpenText("DFIW2BSR", kErrDeviceIo); }, "d\rNEW\r\r", {"57 5030"},
       "NEW\r\n", ""},
  };
  for (const Case& c : cases) {
    FaultyStation f;
    f.dir.write("DFIW2BSR", "OLD\r\n");
    selectEntryOf(f.station);
    c.inject(f);
    f.keyboard.type(c.keys);
    takeTransferRequests(f.station);
    std::vector<std::string> errors{};
    errors.insert(errors.end(), c.errors.begin(), c.errors.end());
    EXPECT_EQ(f.errors(), errors) << c.name;
    EXPECT_EQ(f.dir.exists("DFIW2BSR") ? f.dir.read("DFIW2BSR") : "-", c.dfAfter) << c.name;
    std::string request;
    TextReader* list = f.station.pending.downloadList.get();
    if (list) nextRequest(*list, request);
    EXPECT_EQ(request, c.served) << c.name;
    EXPECT_EQ(f.station.pending.downloadsDone, request.empty()) << c.name;
    EXPECT_TRUE(f.keyboard.empty()) << c.name;
  }
}

// Two messages wait in the queue; the one composed now goes out after
// them, at the next call, once.
TEST(ComposedMessage, QueuedBehindEarlierMessages) {
  FaultyStation f;
  ScriptedBbs bbs(f.link, f.waiter);
  f.storeMessage(2, "P ", "IW2BSR", "FIRST", "1\r\n");
  f.storeMessage(3, "P ", "IW2BSR", "SECOND", "2\r\n");
  f.dir.write("MFIW2BSR", " 2 \r\n 3 \r\n");
  selectEntryOf(f.station);
  f.keyboard.type("ik2xyz\rthird\r\r\r3\r.\r");
  compose(f.station);
  EXPECT_EQ(f.dir.read("MFIW2BSR"), " 2 \r\n 3 \r\n 4 \r\n");
  EXPECT_EQ(f.header(4).number, 4.0f);

  testing::records(f.station.call).callActive = true;
  testing::enterStep(f.station.call, Step::Command);
  f.station.wire.setReceive(ReceiveMode::On);
  bbs.prompt();
  bbs.run(f.station);
  ASSERT_EQ(bbs.messages.size(), 3u);
  EXPECT_EQ(bbs.messages[0].subject.substr(0, 5), "FIRST");
  EXPECT_EQ(bbs.messages[1].subject.substr(0, 6), "SECOND");
  EXPECT_EQ(bbs.messages[2].command, "SB IK2XYZ");
  EXPECT_EQ(bbs.messages[2].text, std::vector<std::string>{"3"});
  EXPECT_FALSE(f.dir.exists("MFIW2BSR"));
}

// After the message phase of this entry has run, a new message still goes
// out at the next call of the same run.
TEST(ComposedMessage, AfterThePhaseRan) {
  FaultyStation f;
  ScriptedBbs bbs(f.link, f.waiter);
  selectEntryOf(f.station);
  EXPECT_TRUE(f.station.pending.messagesDone);  // no "MF" file
  f.keyboard.type("ik2xyz\rlater\r\r\r.\r");
  compose(f.station);
  testing::records(f.station.call).callActive = true;
  testing::enterStep(f.station.call, Step::Command);
  f.station.wire.setReceive(ReceiveMode::On);
  bbs.prompt();
  bbs.run(f.station);
  ASSERT_EQ(bbs.messages.size(), 1u);
  EXPECT_EQ(bbs.messages[0].subject.substr(0, 5), "LATER");
  EXPECT_FALSE(f.dir.exists("MFIW2BSR"));
}

struct FbbCall : ::testing::Test {
  FaultyStation f;
  Fbb fbb{f.link};
  void useProfile(bool withOptions) { f.station.config.profiles = {fbb_test::fbbProfile(withOptions)}; }
  void call() {
    f.startCall();
    fbb.greet();
    fbb.runUntilQuiet(f.station);
  }
};

// A message written with commas and quotes in its subject and text reaches
// the BBS as typed (the subject upper-cased and cut to 25 as stored).
TEST_F(FbbCall, CommasAndQuotesTypedInAMessageAreSentAsTyped) {
  useProfile(true);
  f.keyboard.type("iw2xyz\rCiao Luigi, \"sked\" domenica\rp\r\r");
  f.keyboard.type("Ciao Luigi, come va?\rHa detto \"si\", poi\r\"tra virgolette, come prima\"\r.\r");
  compose(f.station);
  EXPECT_EQ(f.dir.read(messageFileName(2)),
            "Ciao Luigi, come va?\r\nHa detto \"si\", poi\r\ntra virgolette, come prima\r\n");
  call();

  ASSERT_EQ(fbb.sent.size(), 1u);
  EXPECT_EQ(fbb.sent[0].command, "SP IW2XYZ");
  EXPECT_EQ(fbb.sent[0].subject.substr(0, 25), "CIAO LUIGI, \"SKED\" DOMENI");
  EXPECT_EQ(fbb.sent[0].text, (std::vector<std::string>{"Ciao Luigi, come va?", "Ha detto \"si\", poi",
                                                        "tra virgolette, come prima"}));
  EXPECT_FALSE(f.dir.exists("MFIW2BSR"));
}

}  // namespace
}  // namespace kvt
