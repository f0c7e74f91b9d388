/*
 * Takes one CallProgress through several phases and compares the text. Fields set for an earlier
 * phase stay set, so the download line also shows that the message count appears only while
 * reading.
 */
#include "core/call_progress.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

TEST(CallProgress, ThePhaseTheMessageAndTheFileSoFar) {
  CallSummary s;
  s.bbs = "IW2BBS  ";
  s.bytesIn = 900;
  s.bytesOut = 40;
  CallProgress p;
  EXPECT_EQ(progressLine(s, p), "IW2BBS: collegamento  (ricevuti 900, inviati 40)");
  p.phase = CallPhase::Reading;
  p.reading = 2;
  p.toRead = 5;
  EXPECT_EQ(progressLine(s, p), "IW2BBS: lettura, messaggio 2 di 5  (ricevuti 900, inviati 40)");
  p.phase = CallPhase::Downloading;
  p.file = "NEWS.TXT";
  p.fileBytes = 4096;
  // fileSize is still -1 here, so no "di" part follows the 4096.
  EXPECT_EQ(progressLine(s, p), "IW2BBS: scaricamento NEWS.TXT 4096 byte  (ricevuti 900, inviati 40)");
  p.phase = CallPhase::SendingFiles;
  p.file = "NOTE.TXT";
  p.fileBytes = 100;
  p.fileSize = 2048;
  EXPECT_EQ(progressLine(s, p), "IW2BBS: invio file NOTE.TXT 100 di 2048 byte  (ricevuti 900, inviati 40)");
  // The name alone is longer than the line may be.
  p.file = std::string(100, 'F');
  EXPECT_EQ(progressLine(s, p).size(), 79u);
}

}  // namespace
}  // namespace kvt
