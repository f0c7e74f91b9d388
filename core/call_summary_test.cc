/*
 * Fixes the exact wording of the log and error lines and which ends count as failures. The first
 * case checks one full line, the second runs a table of ends through the text functions and
 * callFailed.
 */
#include "core/call_summary.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

TEST(CallSummary, TheLogLineNamesEverything) {
  CallSummary s;
  // The padding blanks must not appear before the colon in the line.
  s.bbs = "IW2BBS  ";
  s.seconds = 95.6;
  s.messagesSent = 1;
  s.messagesRead = 3;
  s.filesDown = 1;
  s.filesUp = 2;
  s.bytesIn = 5120;
  s.bytesOut = 2048;
  EXPECT_EQ(summaryLine(s),
            "Fine chiamata IW2BBS: 96 s, messaggi inviati 1 letti 3, file scaricati 1 inviati 2, byte ricevuti 5120 "
            "inviati 2048, esito regolare");
  // The end was never set, so this checks the default, Completed.
  EXPECT_FALSE(callFailed(s.end));
}

TEST(CallSummary, EveryEndButTheByeAndTheOperatorsIsAFailure) {
  const struct {
    CallEnd end;
    const char* text;
    bool failed;
  } cases[] = {{CallEnd::Completed, "regolare", false},         {CallEnd::TimedOut, "tempo scaduto", true},
               {CallEnd::Busy, "Busy", true},                   {CallEnd::Failure, "Failure", true},
               {CallEnd::RetryExceeded, "retry count exceeded", true}, {CallEnd::LinkLost, "collegamento perso", true},
               {CallEnd::Disconnected, "scollegato prima del saluto", true},
               {CallEnd::Stopped, "interrotta dall'operatore", false}};
  for (const auto& c : cases) {
    CallSummary s;
    s.bbs = "I1ABC";
    s.end = c.end;
    EXPECT_EQ(callEndText(c.end), c.text);
    EXPECT_EQ(callFailed(c.end), c.failed) << c.text;
    // Checked for the ends that are no failure too, since the text is built whatever the end.
    EXPECT_EQ(failedCallText(s), std::string("Chiamata I1ABC fallita: ") + c.text);
    // The outcome must stay the last thing on the line.
    EXPECT_TRUE(summaryLine(s).ends_with(std::string("esito ") + c.text));
  }
}

}  // namespace
}  // namespace kvt
