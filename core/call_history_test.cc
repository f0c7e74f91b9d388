/*
 * Checks that a call summary written as one history line reads back, that malformed lines are
 * refused, and that appending, loading and rotating behave on the history's two files. The text
 * cases start from sample(), whose values the expected literals repeat, so a change there means
 * changing those too. The file cases use a CoreKit: they put contents in its directory, run the
 * code on its files and journal, then look at the result.
 */
#include "core/call_history.h"

#include <gtest/gtest.h>

#include "core/error_places.h"
#include "core/log_rotation.h"
#include "core/test_files.h"
#include "core/test_kit.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace kvt {
namespace {

// startedAt stays at 0: the line has no field for it, and the round trip compares whole records.
CallSummary sample() {
  CallSummary c;
  WallTime w;
  w.year = 2027;
  w.month = 1;
  w.day = 4;
  w.hour = 2;
  w.minute = 45;
  w.second = 49;
  c.start = wallSeconds(w);
  c.bbs = "IW2BSR";
  c.seconds = 125;
  c.end = CallEnd::Completed;
  c.messagesSent = 1;
  c.messagesRead = 3;
  c.filesDown = 0;
  c.filesUp = 1;
  c.bytesIn = 20480;
  c.bytesOut = 512;
  return c;
}

TEST(CallHistory, ALineReadsBackAsTheSummaryItWasWrittenFrom) {
  const CallSummary c = sample();
  EXPECT_EQ(historyLine(c), "2027-01-04 02:45:49 IW2BSR 125 done 1 3 0 1 20480 512");
  // The added CR is what remains of a CR LF line once split at LF; it must not spoil the last
  // field.
  const std::optional<CallSummary> back = parseHistoryLine(historyLine(c) + "\r");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, c);
}

// A call the operator stopped is no failure for KVT.ERR, but it did not do
// its work: the history does not count it done.
TEST(CallHistory, EveryWayACallFailsIsWrittenFailedAndReadsBackFailed) {
  for (CallEnd end : {CallEnd::TimedOut, CallEnd::Busy, CallEnd::Failure, CallEnd::RetryExceeded, CallEnd::LinkLost,
                      CallEnd::Disconnected, CallEnd::Stopped}) {
    CallSummary c = sample();
    c.end = end;
    // Rounded to the nearest second, so 2.6 is written as 3, not cut to 2.
    c.seconds = 2.6;
    EXPECT_EQ(historyLine(c), "2027-01-04 02:45:49 IW2BSR 3 failed 1 3 0 1 20480 512");
    const std::optional<CallSummary> back = parseHistoryLine(historyLine(c));
    ASSERT_TRUE(back);
    // The word "failed" does not keep which end it was, so only callDone can be compared, not the
    // end itself.
    EXPECT_FALSE(callDone(back->end));
  }
}

TEST(CallHistory, ABbsCallWithBlanksOrMarkupIsWrittenAsAFieldThatReadsBack) {
  CallSummary c = sample();
  // A blank kept inside the call would split it into two fields; the blank, the angle brackets and
  // the escape character are dropped, leaving "IB1".
  c.bbs = "I<B> 1\x1b";
  const std::optional<CallSummary> back = parseHistoryLine(historyLine(c));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bbs, "IB1");
}

TEST(CallHistory, DamagedLinesDoNotRead) {
  // Apart from the empty one, each line is the good line with one thing wrong. The twenty-digit
  // byte count exceeds what int64_t holds, so it must be refused rather than wrapped.
  const char* const bad[] = {
      "",
      "2027-01-04 02:45:49 IW2BSR 125 done 1 3 0 1 20480",          // cut short
      "2027-01-04 02:45:49 IW2BSR 125 done 1 3 0 1 20480 512 9",    // a field too many
      "2027-02-30 02:45:49 IW2BSR 125 done 1 3 0 1 20480 512",      // no such day
      "2027-01-04 24:00:00 IW2BSR 125 done 1 3 0 1 20480 512",
      "2027-01-04 02:45:49 IW2BSR 125 maybe 1 3 0 1 20480 512",
      "2027-01-04 02:45:49 IW2BSR -5 done 1 3 0 1 20480 512",
      "2027-01-04 02:45:49 IW2BSR 125 done 1 3 0 1 99999999999999999999 512",
      "2027-01-04 02:45:49 IW2<BSR 125 done 1 3 0 1 20480 512",
      "2027-01-04 02:45:49 TOOLONGCALL 125 done 1 3 0 1 20480 512",
      "2027-01-04T02:45:49 IW2BSR 125 done 1 3 0 1 20480 512",
  };
  for (const char* line : bad) EXPECT_FALSE(parseHistoryLine(line)) << line;
}

TEST(CallHistory, LoadReadsTheRotatedPartFirstAndSkipsDamagedLines) {
  CoreKit ts;
  CallSummary older = sample();
  older.bbs = "IK2OLD";
  CallSummary newer = sample();
  newer.start += 3600;
  ts.dir.put(kHistoryAside, historyLine(older) + "\r\n" + "garbage\r\n");
  ts.dir.put(kHistoryName, "2027-01-04 03:4\r\n");  // a line a power cut left
  appendHistory(ts.files, ts.journal, newer);
  int skipped = 0;
  const std::vector<CallSummary> calls = loadHistory(ts.files, &skipped);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], older);
  EXPECT_EQ(calls[1], newer);
  // One damaged line from each file: the count runs across both.
  EXPECT_EQ(skipped, 2);
}

TEST(CallHistory, AFailedAppendIsLoggedAndNothingElse) {
  CoreKit ts;
  ts.files.failAppend(kHistoryName, kErrDiskFull);
  appendHistory(ts.files, ts.journal, sample());
  EXPECT_TRUE(hasPlace(ts.dir.contents("KVT.ERR"), place::kHistoryAppend));
  EXPECT_TRUE(loadHistory(ts.files).empty());
}

TEST(CallHistory, ALargeHistoryIsRotatedWithTheLogs) {
  CoreKit ts;
  // One byte above the limit, and the only log put there, so rotateLogs reports 1.
  ts.dir.put(kHistoryName, std::string(static_cast<size_t>(kRotateAbove) + 1, 'x'));
  EXPECT_EQ(rotateLogs(ts.files, ts.journal), 1);
  EXPECT_TRUE(ts.files.exists(kHistoryAside));
}

}  // namespace
}  // namespace kvt
