#include "calls/call.h"

#include "calls/test_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_link.h"
#include "platform/keyboard.h"
#include "platform/memory_files.h"
#include "platform/port_address.h"
#include "platform/tone.h"
#include "platform/waiter.h"

namespace kvt {
namespace {

using testing::LoneCall;

// In every step where the BBS sends data, a line holding the TNC's link
// words is the BBS's data: the call goes on, nothing ends the link, the
// monitor stays off.
TEST(LoneCall, LinkWordsInADataLineStayData) {
  const std::vector<std::string> lines = {"I1ABC Busy", "Link Failure with I1ABC", "*** CONNECTED to IW2XYZ",
                                          "Busy Failure *** CONNECTED"};
  for (const Step step : {Step::Listing, Step::Reading, Step::Downloading, Step::Uploading, Step::SendHeader, Step::SendText}) {
    for (const std::string& line : lines) {
      SCOPED_TRACE(std::to_string(static_cast<int>(step)) + ": " + line);
      LoneCall t;
      testing::enterStep(t.call, step);
      testing::transferOf(t.call).subjectToSend = "Oggetto";
      if (step == Step::Downloading) {
        testing::transferOf(t.call).downloadTempName = "KVTDL.TMP";
        ASSERT_EQ(t.files.openWrite("KVTDL.TMP", Files::Mode::Create, testing::transferOf(t.call).downloadFile), 0);
      }
      if (step == Step::Listing || step == Step::Reading) t.base.open(0, {});
      t.receive(line + "\r");
      EXPECT_TRUE(t.call.state().callActive);
      EXPECT_EQ(t.link.written().find('\x03'), std::string::npos) << t.link.written();
      EXPECT_EQ(t.link.written().find("MON ON"), std::string::npos);
      EXPECT_EQ(t.link.written().find("C I1ABC"), std::string::npos);
      EXPECT_NE(t.call.step(), Step::Idle);
      EXPECT_TRUE(t.reader.partial().empty());
      EXPECT_EQ(t.screen.rowTrimmed(1), line);
      if (step == Step::Downloading) {
        testing::transferOf(t.call).downloadFile->close();
        EXPECT_EQ(t.files.contents("KVTDL.TMP"), line + "\r\n");  // the line is the file's
      }
    }
  }
}

// Outside the data steps the same words are the TNC's: "Busy" ends the call
// and hands the link back to the monitor.
TEST(LoneCall, LinkWordsOutsideTheDataStepsEndTheCall) {
  LoneCall t;
  testing::enterStep(t.call, Step::Command);
  t.receive("I1ABC Busy\rafter\r");
  EXPECT_FALSE(t.call.state().callActive);
  EXPECT_EQ(t.link.written(), "\x03\rD\r\rMON ON\r\r");
  EXPECT_TRUE(t.tnc.monitorOn);
}

}  // namespace
}  // namespace kvt
