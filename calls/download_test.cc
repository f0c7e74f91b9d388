#include "calls/download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "calls/call.h"
#include "calls/transfer_test_support.h"
#include "platform/errors.h"

namespace kvt {
namespace {

using FaultyStation = call_test::FaultyCall;
using transfer_test::ScriptedBbs;

TEST(RequestFields, LocalNameAndNextRequest) {
  struct Case {
    const char* request;
    const char* local;
  } cases[] = {
      {"README.TXT", "README.TXT"},
      {"VERYLONGNAME.TEXT", "VERYLONGNAME"},
      {"/pub/file.txt LOCAL.TXT", "LOCAL.TXT"},
      {"/pub/file.txt  TWOBLANKS.TX", "TWOBLANKS.TX"},
      {"a ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},
  };
  for (const Case& c : cases) EXPECT_EQ(requestLocalName(c.request), c.local) << c.request;

  TextReader list("  first\r\n\r\n\"with, comma\"\r\nsecond,third\r\n   \r\n");
  std::vector<std::string> got;
  std::string r;
  while (nextRequest(list, r)) got.push_back(r);
  EXPECT_EQ(got, (std::vector<std::string>{"first", "with, comma", "second", "third"}));
  EXPECT_TRUE(listHasRequests(list));  // however far it was read
  EXPECT_FALSE(listHasRequests(TextReader("\r\n  \r\n")));
}

class Download : public ::testing::Test {
 protected:
  void call() {
    fs.startCall();
    bbs.prompt();
    bbs.run(st);
  }
  std::string log() const { return fs.dir.read("KVT.LOG"); }

  FaultyStation fs;
  CallStation& st = fs.station;
  ScriptedBbs bbs{fs.link, fs.waiter};
};

// Three requests: a "D " per prompt, three local files, and on the prompt
// after the third the list command on that same line. The ControlRecord
// holds the number of requests taken after each file but the last, then 0.
TEST_F(Download, ThreeRequests) {
  fs.dir.write("DFIW2BSR", "F1.TXT\r\n/dir/file2.txt LOCAL2.TXT\r\nVERYLONGNAME.TEXT\r\n");
  bbs.files["F1.TXT"] = {"one", "two"};
  bbs.files["/dir/file2.txt LOCAL"] = {"second file"};
  bbs.files["VERYLONGNAME.TEXT"] = {"", "third, with a blank line first"};
  std::vector<int> stored;
  bbs.onCommand = [&](const std::string& command) {
    if (command.rfind("D ", 0) == 0 || command == "L") stored.push_back(fs.control().transferCount);
  };
  call();

  const std::string wire = "D F1.TXT\rD /dir/file2.txt LOCAL\rD VERYLONGNAME.TEXT\rL\rB\r";
  EXPECT_EQ(fs.link.written().substr(0, wire.size()), wire);
  EXPECT_EQ(fs.dir.read("F1.TXT"), "one\r\ntwo\r\n");
  EXPECT_EQ(fs.dir.read("LOCAL2.TXT"), "second file\r\n");
  EXPECT_EQ(fs.dir.read("VERYLONGNAME"), "\r\nthird, with a blank line first\r\n");
  EXPECT_EQ(stored, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(fs.control().scheduleIndex, 1);
  EXPECT_FALSE(fs.dir.exists(kDownloadTempName));
  EXPECT_FALSE(fs.dir.exists("DFIW2BSR"));
  const std::string text = log();
  ASSERT_NE(text.find("KILL DFIW2BSR"), std::string::npos);
  EXPECT_LT(text.find("D VERYLONGNAME.TEXT"), text.find("KILL DFIW2BSR"));
  // The prompt that closed the third file is the one that starts the list.
  const std::string afterKill = text.substr(text.find("KILL DFIW2BSR"));
  EXPECT_NE(afterKill.find("KILL DFIW2BSR\r\n05/03/24 10:00:00 IW2BSR BBS>\r\n05/03/24 10:00:00 L\r\n"), std::string::npos);
  EXPECT_TRUE(st.pending.downloadsDone);
  EXPECT_EQ(fs.errors(), (std::vector<std::string>{}));
}

// What the BBS sends becomes the file, up to the first line holding its
// prompt text; an unknown file leaves the BBS's own answer.
TEST_F(Download, WhatEndsUpInTheFile) {
  fs.dir.write("DFIW2BSR", "NOSUCH.TXT\r\nCUT.TXT\r\n");
  bbs.files["CUT.TXT"] = {"kept", "a line with BBS> inside", "after"};
  call();
  EXPECT_EQ(fs.dir.read("NOSUCH.TXT"), "File not found.\r\n");
  EXPECT_EQ(fs.dir.read("CUT.TXT"), "kept\r\n");
  // The prompt inside the file moved the dialogue on at once: "L" went out
  // before the rest of the file arrived.
  EXPECT_EQ(bbs.commands, (std::vector<std::string>{"D NOSUCH.TXT", "D CUT.TXT", "L", "B"}));
}

// Words of a file that a TNC would use never end the call: "Busy",
// "Failure" and even the TNC's own "*** DISCONNECTED" followed by more of
// the file are data, stored whole, and the call goes on to its bye.
TEST_F(Download, LinkWordsInsideAFileAreData) {
  fs.dir.write("DFIW2BSR", "NEWS.TXT\r\n");
  const std::vector<std::string> text = {
      "Power Failure at the node last night",
      "The channel was Busy all evening",
      "*** retry count exceeded on the old link, fixed",
      "*** DISCONNECTED",
      "*** DISCONNECTED",
      "after the quote",
  };
  bbs.files["NEWS.TXT"] = text;
  call();
  std::string stored;
  for (const std::string& l : text) stored += l + "\r\n";
  EXPECT_EQ(fs.dir.read("NEWS.TXT"), stored);
  EXPECT_EQ(bbs.commands, (std::vector<std::string>{"D NEWS.TXT", "L", "B"}));
  EXPECT_FALSE(fs.dir.exists("DFIW2BSR"));
  // The station sent nothing but its commands: no ETX, no "D".
  EXPECT_EQ(fs.link.written().find('\x03'), std::string::npos);
}

// A call that ends inside a file leaves no part of it under the local name;
// the next call of the run goes on with the following request, and its
// download takes the temporary file over. The TNC's notice of the lost link
// and then silence: the call ends after kLinkDoubtSeconds, not at the
// 500-second time-out.
TEST_F(Download, CallEndingInsideAFile) {
  fs.dir.write("DFIW2BSR", "F1.TXT\r\nF2.TXT\r\n");
  fs.dir.write("F1.TXT", "earlier copy\r\n");
  bbs.files["F1.TXT"] = {"part one", "*** retry count exceeded"};
  bbs.lostAfter = "*** retry count exceeded";
  bbs.files["F2.TXT"] = {"complete"};
  call();
  EXPECT_TRUE(st.call.state().callActive);
  fs.clock.advance(kLinkDoubtSeconds - 1);
  testing::callOf(st).checkLinkDoubt();
  EXPECT_TRUE(st.call.state().callActive);
  fs.clock.advance(1);
  testing::callOf(st).checkLinkDoubt();
  EXPECT_FALSE(st.call.state().callActive);
  EXPECT_EQ(fs.link.written().substr(fs.link.written().size() - 3), "\x03" "D\r");
  EXPECT_NE(log().find("*** retry count exceeded"), std::string::npos);
  EXPECT_EQ(fs.dir.read("F1.TXT"), "earlier copy\r\n");
  EXPECT_TRUE(fs.dir.exists(kDownloadTempName));

  // Between the calls the rest goes to the monitor; the next call starts
  // with an empty line buffer, as the main loop's trigger leaves it.
  while (fs.link.hasIncoming()) testing::onSerialData(st);
  st.reader.dropPartial();
  bbs.lostAfter.clear();
  bbs.reconnect();
  testing::records(st.call).callActive = true;
  testing::enterStep(st.call, Step::Command);
  bbs.prompt();
  bbs.run(st);
  EXPECT_EQ(bbs.commands, (std::vector<std::string>{"D F1.TXT", "D F2.TXT", "L", "B"}));

  EXPECT_EQ(fs.dir.read("F2.TXT"), "complete\r\n");
  EXPECT_EQ(fs.dir.read("F1.TXT"), "earlier copy\r\n");
  EXPECT_FALSE(fs.dir.exists(kDownloadTempName));
  EXPECT_FALSE(fs.dir.exists("DFIW2BSR"));
}

// The failure rows of the download phase: each logged in KVT.ERR (one line
// for a file that cannot be stored, however long it is), the call going on
// to the list and the bye. A file not stored whole keeps its request.
TEST_F(Download, Failures) {
  struct Case {
    const char* name;
    const char* list;
    std::function<void(FaultyStation&)> inject;
    std::vector<std::string> errors;  // after the selection's own
    const char* f1;                   // F1.TXT afterwards, nullptr = none
    bool f2;                          // F2.TXT downloaded
    const char* listAfter;            // the DF file afterwards, nullptr = none
    bool killed;
  } cases[] = {
      // A temporary file that cannot be made, whatever the error: the
      // answer is discarded and the request waits for the next call.
      {"temporary file refused: request kept", "F1.TXT\r\nF2.TXT\r\n",
       [](FaultyStation& f) { f.files.failCreate(kDownloadTempName, kErrPermissionDenied, 1); },
       {"70 5510"}, nullptr, true, "F1.TXT\r\n", false},
      {"device error creating the temporary file: request kept", "F1.TXT\r\nF2.TXT\r\n",
       [](FaultyStation& f) { f.files.failCreate(kDownloadTempName, kErrDeviceIo, 1); },
       {"57 5510"}, nullptr, true, "F1.TXT\r\n", false},
      {"no room to create the local file: request kept", "F1.TXT\r\nF2.TXT\r\n",
       [](FaultyStation& f) { f.files.failCreate(kDownloadTempName, kErrDiskFull, 1); },
       {"61 5510"}, nullptr, true, "F1.TXT\r\n", false},
      {"a local name the files refuse (a directory): its request is served", "F1.TXT NODIR/F1.TXT\r\nF2.TXT\r\n",
       [](FaultyStation&) {}, {"64 5510"}, nullptr, true, nullptr, true},
      {"a line cannot be written: the file is not kept, its request is", "F1.TXT\r\nF2.TXT\r\n",
       [](FaultyStation& f) { f.files.failWrite(kDownloadTempName, kErrDiskFull, 1); },
       {"61 5570"}, nullptr, true, "F1.TXT\r\n", false},
      {"earlier copy kept when the new one is cut", "F1.TXT\r\n",
       [](FaultyStation& f) {
         f.dir.write("F1.TXT", "old\r\n");
         f.files.failWrite(kDownloadTempName, kErrDiskFull, 1);
       },
       {"61 5570"}, "old\r\n", false, "F1.TXT\r\n", false},
      {"file cannot take its local name", "F1.TXT\r\n\"F,2.TXT\"\r\nF2.TXT\r\n",
       [](FaultyStation& f) { f.files.fail(FaultyFiles::Op::Rename, kDownloadTempName, kErrPermissionDenied, 2); },
       {"70 5510", "70 5510"}, nullptr, true, nullptr, true},
      {"no room to take its local name: kept", "F1.TXT\r\nF2.TXT\r\n",
       [](FaultyStation& f) { f.files.fail(FaultyFiles::Op::Rename, kDownloadTempName, kErrDiskFull, 1); },
       {"61 5590"}, nullptr, true, "F1.TXT\r\n", false},
      {"empty request list", "", [](FaultyStation&) {}, {"62 5450"}, nullptr, false, nullptr, true},
      {"request list of blank lines", "\r\n \r\n", [](FaultyStation&) {}, {"62 5450"}, nullptr, false, nullptr, true},
      {"request list that cannot be deleted", "F1.TXT\r\n",
       [](FaultyStation& f) { f.files.failRemove("DFIW2BSR", kErrPermissionDenied); },
       {"70 5580"}, "l1\r\n", false, "", true},  // the served request left it at its prompt
  };
  for (const Case& c : cases) {
    FaultyStation f;
    ScriptedBbs b(f.link, f.waiter);
    b.files["F1.TXT"] = {"l1"};
    b.files["F2.TXT"] = {"l2"};
    f.dir.write("DFIW2BSR", c.list);
    c.inject(f);
    f.startCall();
    b.prompt();
    b.run(f.station);
    std::vector<std::string> errors{};
    errors.insert(errors.end(), c.errors.begin(), c.errors.end());
    EXPECT_EQ(f.errors(), errors) << c.name;
    if (c.f1) {
      EXPECT_EQ(f.dir.read("F1.TXT"), c.f1) << c.name;
    } else {
      EXPECT_FALSE(f.dir.exists("F1.TXT")) << c.name;
    }
    EXPECT_EQ(f.dir.exists("F2.TXT"), c.f2) << c.name;
    EXPECT_FALSE(f.dir.exists(kDownloadTempName)) << c.name;
    if (c.listAfter) {
      EXPECT_EQ(f.dir.read("DFIW2BSR"), c.listAfter) << c.name;
    } else {
      EXPECT_FALSE(f.dir.exists("DFIW2BSR")) << c.name;
    }
    EXPECT_FALSE(f.dir.exists("KVTDF.TMP")) << c.name;
    EXPECT_EQ(f.dir.read("KVT.LOG").find("KILL DFIW2BSR") != std::string::npos, c.killed) << c.name;
    const std::vector<std::string>& cmds = b.commands;
    ASSERT_GE(cmds.size(), 2u) << c.name;
    EXPECT_EQ(cmds[cmds.size() - 2], "L") << c.name;
    EXPECT_EQ(cmds.back(), "B") << c.name;
    EXPECT_TRUE(f.station.pending.downloadsDone) << c.name;
  }
}

// A full disk: the file is not kept, its request is, the notice says so
// until the next call (the disk freed) stores the file whole.
TEST_F(Download, AFullDiskKeepsTheRequestForTheNextCall) {
  fs.dir.write("DFIW2BSR", "F1.TXT\r\n");
  bbs.files["F1.TXT"] = {"riga uno", "riga due"};
  fs.files.failWrite(kDownloadTempName, kErrDiskFull);
  call();
  EXPECT_FALSE(fs.dir.exists("F1.TXT"));
  EXPECT_FALSE(fs.dir.exists(kDownloadTempName));
  EXPECT_EQ(fs.dir.read("DFIW2BSR"), "F1.TXT\r\n");
  EXPECT_EQ(st.notices.disk, "Disco pieno: file non salvati");
  EXPECT_EQ(fs.errors(), (std::vector<std::string>{"61 5570"}));

  fs.files.heal();
  while (fs.link.hasIncoming()) testing::onSerialData(st);
  st.reader.dropPartial();
  bbs.reconnect();
  fs.startCall();
  bbs.prompt();
  bbs.run(st);
  EXPECT_EQ(fs.dir.read("F1.TXT"), "riga uno\r\nriga due\r\n");
  EXPECT_FALSE(fs.dir.exists("DFIW2BSR"));
  EXPECT_EQ(st.notices.disk, "");
}

// A list that could not be opened at selection was never served: the phase
// ends without deleting it.
TEST_F(Download, UnreadableListIsKept) {
  fs.dir.write("DFIW2BSR", "F1.TXT\r\n");
  fs.files.failOpenText("DFIW2BSR", kErrPermissionDenied, 1);
  fs.startCall();
  st.pending.downloadsDone = false;  // as when the selection left the flag alone
  bbs.prompt();
  bbs.run(st);
  EXPECT_EQ(fs.errors(), (std::vector<std::string>{"70 3650", "52 5450"}));
  EXPECT_TRUE(fs.dir.exists("DFIW2BSR"));
  EXPECT_EQ(bbs.commands.front(), "L");
  EXPECT_EQ(log().find("KILL DF"), std::string::npos);
}

}  // namespace
}  // namespace kvt
