#include "calls/transfer_requests.h"

#include <gtest/gtest.h>

#include <functional>

#include "calls/download.h"

#include "calls/transfer_test_support.h"
#include "platform/errors.h"

namespace kvt {
namespace {

using transfer_test::FaultyStation;
using transfer_test::ScriptedBbs;

// The dialogue driven by the keyboard, one case per row: the keys typed,
// the lists before and after ("-" = no such file).
TEST(TransferRequests, Dialogue) {
  struct Case {
    const char* name;
    const char* keys;
    const char* dfBefore;
    const char* dfAfter;
    const char* ufAfter;
  } cases[] = {
      {"lower-case d", "d\rFILE.TXT\r\r", "-", "FILE.TXT\r\n", "-"},
      {"a word beginning with u", "upload\r/pub/a.txt A.TXT\r\r", "-", "-", "/pub/a.txt A.TXT\r\n"},
      {"a word beginning with U", "Uno\rX\r\r", "-", "-", "X\r\n"},
      {"Enter alone touches nothing", "\r", "OLD\r\n", "OLD\r\n", "-"},
      {"another letter asks again", "x\rd\rF\r\r", "-", "F\r\n", "-"},
      {"two requests, then Enter: two lines", "d\rONE\rTWO LOCAL.TXT\r\r", "-", "ONE\r\nTWO LOCAL.TXT\r\n", "-"},
      {"Enter at the first request removes the earlier list", "d\r\r", "OLD\r\n", "-", "-"},
      {"a new list replaces the unserved one", "d\rNEW\r\r", "OLD1\r\nOLD2\r\n", "NEW\r\n", "-"},
      {"a comma is refused and asked again", "d\rA,B\rC\r\r", "-", "C\r\n", "-"},
      {"a quoted comma stays one request", "d\r\"A,B\"\r\r", "-", "\"A,B\"\r\n", "-"},
  };
  for (const Case& c : cases) {
    FaultyStation f;
    if (std::string(c.dfBefore) != "-") f.dir.write("DFIW2BSR", c.dfBefore);
    f.station.call.callActive = true;
    f.station.call.screenValid = true;
    f.keyboard.type(c.keys);
    requestTransfers(f.station);
    auto file = [&](const char* name) { return f.dir.exists(name) ? f.dir.read(name) : std::string("-"); };
    EXPECT_EQ(file("DFIW2BSR"), c.dfAfter) << c.name;
    EXPECT_EQ(file("UFIW2BSR"), c.ufAfter) << c.name;
    EXPECT_TRUE(f.keyboard.empty()) << c.name;
    EXPECT_TRUE(f.station.call.callActive) << c.name << ": the call is the main loop's";
    EXPECT_FALSE(f.dir.exists("KVT.ERR")) << c.name;
  }
}

TEST(TransferRequests, Screen) {
  FaultyStation f;
  f.keyboard.type("q\rd\rABCDEFGHIJKLMNOPQRST\rA,B\r");
  f.keyboard.type("\r");
  requestTransfers(f.station);
  EXPECT_EQ(f.screen.rowTrimmed(1), "Download/Upload(D/U) ? q");
  EXPECT_EQ(f.screen.rowTrimmed(2), "Download/Upload(D/U) ? d");
  // Every request is asked on row 3, blanked first: nothing is left of the
  // one before; a refused one is asked again below.
  EXPECT_EQ(f.screen.rowTrimmed(3), "PATH COMPLETO, RETURN PER FINE ? A,B");
  EXPECT_EQ(f.screen.rowTrimmed(4), "Ricominciare da capo");
  EXPECT_EQ(f.screen.rowTrimmed(5), "PATH COMPLETO, RETURN PER FINE ?");
  EXPECT_EQ(f.dir.read("DFIW2BSR"), "ABCDEFGHIJKLMNOPQRST\r\n");
}

class RequestsMeetOpenLists : public ::testing::Test {
 protected:
  void callBbs() {
    st.call.callActive = true;
    st.call.step = Command;
    st.receive = ReceiveMode::On;
    bbs.reconnect();
    bbs.prompt();
    bbs.run(st);
    while (fs.link.hasIncoming()) onSerialData(st);
    st.lineBuffer.clear();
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
  selectEntry(st);
  fs.keyboard.type("d\rNEW\r\r");
  requestTransfers(st);
  EXPECT_FALSE(st.call.downloadsDone);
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
  selectEntry(st);
  callBbs();
  ASSERT_EQ(bbs.uploads.size(), 1u);
  EXPECT_TRUE(st.call.uploadsDone);

  fs.keyboard.type("u\rB.TXT\r\r");
  requestTransfers(st);
  EXPECT_FALSE(st.call.uploadsDone);
  callBbs();
  ASSERT_EQ(bbs.uploads.size(), 2u);
  EXPECT_EQ(bbs.uploads[1].first, "B.TXT");
  EXPECT_EQ(bbs.uploads[1].second, std::vector<std::string>{"b"});
  EXPECT_FALSE(fs.dir.exists("UFIW2BSR"));
}

// A list removed with Enter at the first request is gone for the phases too.
TEST_F(RequestsMeetOpenLists, RemovedListIsNotServed) {
  fs.dir.write("DFIW2BSR", "OLD\r\n");
  selectEntry(st);
  fs.keyboard.type("d\r\r");
  requestTransfers(st);
  EXPECT_TRUE(st.call.downloadsDone);
  EXPECT_EQ(st.pending.downloadList, nullptr);
  callBbs();
  EXPECT_EQ(bbs.commands, (std::vector<std::string>{"L", "B"}));
  EXPECT_EQ(fs.errors(), (std::vector<std::string>{"53 3590", "53 3680"}));
}

// Failures of the list file: logged, the dialogue goes on.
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
       [](FaultyStation& f) { f.files.failCreate("DFIW2BSR", kErrPermissionDenied); }, "d\rNEW\r\r",
       {"70 5000"}, "OLD\r\n", "OLD"},
      {"a request cannot be written", [](FaultyStation& f) { f.files.failWrite("DFIW2BSR", kErrDiskFull, 1); },
       "d\rLOST\rKEPT\r\r", {"61 5010"}, "KEPT\r\n", "KEPT"},
      {"the emptied list cannot be deleted",
       [](FaultyStation& f) { f.files.failRemove("DFIW2BSR", kErrPermissionDenied); }, "d\r\r", {"70 5020"}, "",
       ""},
      {"the new list cannot be opened for the phases",
       [](FaultyStation& f) { f.files.failOpenText("DFIW2BSR", kErrDeviceIo); }, "d\rNEW\r\r", {"57 5030"},
       "NEW\r\n", ""},
  };
  for (const Case& c : cases) {
    FaultyStation f;
    f.dir.write("DFIW2BSR", "OLD\r\n");
    selectEntry(f.station);
    c.inject(f);
    f.keyboard.type(c.keys);
    requestTransfers(f.station);
    std::vector<std::string> errors{"53 3590", "53 3680"};
    errors.insert(errors.end(), c.errors.begin(), c.errors.end());
    EXPECT_EQ(f.errors(), errors) << c.name;
    EXPECT_EQ(f.dir.exists("DFIW2BSR") ? f.dir.read("DFIW2BSR") : "-", c.dfAfter) << c.name;
    std::string request;
    TextReader* list = f.station.pending.downloadList.get();
    if (list) nextRequest(*list, request);
    EXPECT_EQ(request, c.served) << c.name;
    EXPECT_EQ(f.station.call.downloadsDone, request.empty()) << c.name;
    EXPECT_TRUE(f.keyboard.empty()) << c.name;
  }
}

}  // namespace
}  // namespace kvt
