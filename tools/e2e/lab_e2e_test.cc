// A whole call to a real fbb over a real KISS TNC: direwolf A as a plain
// KISS TNC, direwolf B answering with its own link layer and agw2fbb.py
// putting fbb behind it (../shared/direwolf, ../shared/fbb). Skipped unless
// the labs are up and named:
//   KVT_LAB_PORT=KISSTCP:127.0.0.1:8242   the station's port (or AGW:...)
//   KVT_LAB_FBBDOS=$FBB_LAB/var/fbbdos     fbb's file directory
//   KVT_LAB_BBS=IW2BBS                     the call agw2fbb.py registered
// The station is IW2ABC (fbb's user); it sends a message, uploads a file,
// downloads one, lists, reads and says bye. Times go to the test's output.
// With KVT_LAB_KILL (a shell command that takes the far end away: fbb, or
// direwolf B, the BBS's TNC) a second test runs it in the middle of a
// download and times the end of the call, printing KVT.LOG.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "store/message_index.h"
#include "tools/e2e/harness.h"

namespace e2e {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

// Lines of about 61 bytes, n bytes in all with their CR LF.
std::string textOf(size_t n, const std::string& tag) {
  std::string out;
  for (int i = 0; out.size() < n; ++i) {
    std::string line = tag + " riga " + std::to_string(i) + " ";
    line.resize(59, static_cast<char>('a' + i % 26));
    out += line + "\r\n";
  }
  return out;
}

TEST(RealLab, AWholeCallToFbb) {
  const std::string port = env("KVT_LAB_PORT");
  const std::string fbbdos = env("KVT_LAB_FBBDOS");
  const std::string bbs = env("KVT_LAB_BBS").empty() ? "IW2BBS" : env("KVT_LAB_BBS");
  if (port.empty() || fbbdos.empty()) GTEST_SKIP() << "no lab named (KVT_LAB_PORT, KVT_LAB_FBBDOS)";
  if (!fileExists(TMUX_PROGRAM) || !fileExists(FAKETIME_LIBRARY)) GTEST_SKIP() << "tmux or libfaketime missing";
  Rig rig;
  std::vector<std::string> cnf{"C" + port, "H TNC=K BEEP=N MYCALL=IW2ABC"};
  std::stringstream fbb(runCapture({TNCSIM_BINARY, "--print-profile", "--kind", "fbb"}));
  for (std::string l; std::getline(fbb, l);) cnf.push_back(l);
  cnf.push_back("* fine");
  rig.writeLines("KVT.CNF", cnf);
  rig.writeSchedule(bbs, "", "3000", "FBB");
  rig.writeHelp();
  // 5 KB each way.
  const std::string down = textOf(5120, "giu");
  const std::string up = textOf(5120, "su");
  std::ofstream(fbbdos + "/GIU.TXT", std::ios::binary) << down;
  std::filesystem::remove(fbbdos + "/SU.TXT");
  std::ofstream(rig.path("SU.TXT"), std::ios::binary) << up;
  rig.writeLines("DF" + bbs, {"GIU.TXT"});
  rig.writeLines("UF" + bbs, {"SU.TXT"});

  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:20"));
  ASSERT_TRUE(waitFor([&] { return contains(rig.screen(), "Mi colleghero'"); }, 20)) << rig.screen();
  rig.keys("m");
  ASSERT_TRUE(rig.waitScreen("Invio Messaggio a chi", 10)) << rig.screen();
  rig.typeLine("iw2xyz");
  ASSERT_TRUE(rig.waitScreen("Oggetto", 5));
  rig.typeLine("prova kiss");
  ASSERT_TRUE(rig.waitScreen("Privato(P/RETURN)", 5));
  rig.typeLine("P");
  ASSERT_TRUE(rig.waitScreen("BBS", 5));
  rig.typeLine("");
  ASSERT_TRUE(rig.waitScreen("termina con '.'", 5)) << rig.screen();
  rig.typeLine("riga uno via kiss");
  rig.typeLine(".");
  ASSERT_TRUE(rig.waitScreen("salvato!", 5)) << rig.screen();

  const auto start = std::chrono::steady_clock::now();
  auto log = [&] { return readFile(rig.path("KVT.LOG")); };
  ASSERT_TRUE(waitFor([&] { return contains(log(), " B\r\n") && contains(log(), "*** DISCONNECTED"); }, 900))
      << rig.screen() << "\n" << log();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("whole call: %.1f s (from the message queued)\n", seconds);
  std::printf("%s\n", log().c_str());
  EXPECT_EQ(readFile(rig.path("GIU.TXT")), down) << "the download byte for byte";
  ASSERT_TRUE(waitFor([&] { return fileExists(fbbdos + "/SU.TXT"); }, 10));
  std::string stored = readFile(fbbdos + "/SU.TXT");
  std::string sent = up;
  std::erase(stored, '\r');
  std::erase(sent, '\r');
  EXPECT_EQ(stored, sent) << "the upload as fbb stored it";
  const auto idx = readIndex(rig.path("KVT.MES"));
  EXPECT_GE(idx.size(), 4u) << "the sent message and the three read";
  EXPECT_FALSE(fileExists(rig.path("DF" + bbs)));
  EXPECT_FALSE(fileExists(rig.path("UF" + bbs)));
  const std::string err = readFile(rig.path("KVT.ERR"));
  EXPECT_FALSE(contains(err, "IN RIGA  120 ")) << err;
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

TEST(RealLab, AFarEndGoneMidDownloadEndsTheCallWithinSeconds) {
  const std::string port = env("KVT_LAB_PORT");
  const std::string fbbdos = env("KVT_LAB_FBBDOS");
  const std::string kill = env("KVT_LAB_KILL");
  const std::string bbs = env("KVT_LAB_BBS").empty() ? "IW2BBS" : env("KVT_LAB_BBS");
  if (port.empty() || fbbdos.empty() || kill.empty()) GTEST_SKIP() << "no lab named (KVT_LAB_PORT, KVT_LAB_FBBDOS, KVT_LAB_KILL)";
  if (!fileExists(TMUX_PROGRAM) || !fileExists(FAKETIME_LIBRARY)) GTEST_SKIP() << "tmux or libfaketime missing";
  Rig rig;
  std::vector<std::string> cnf{"C" + port, "H TNC=K BEEP=N MYCALL=IW2ABC"};
  std::stringstream fbb(runCapture({TNCSIM_BINARY, "--print-profile", "--kind", "fbb"}));
  for (std::string l; std::getline(fbb, l);) cnf.push_back(l);
  cnf.push_back("* fine");
  rig.writeLines("KVT.CNF", cnf);
  rig.writeSchedule(bbs, "", "3000", "FBB");
  rig.writeHelp();
  std::ofstream(fbbdos + "/LUNGO.TXT", std::ios::binary) << textOf(20000, "lungo");
  rig.writeLines("DF" + bbs, {"LUNGO.TXT"});
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:50"));
  ASSERT_TRUE(waitFor([&] { return contains(rig.screen(), "lungo riga 6 "); }, 300)) << rig.screen();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(std::system(kill.c_str()), 0) << kill;
  auto log = [&] { return readFile(rig.path("KVT.LOG")); };
  const bool ended = waitFor([&] { return contains(log(), "*** DISCONNECTED"); }, 600);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("call ended %.1f s after the far end went\n%s\n", seconds, log().c_str());
  ASSERT_TRUE(ended) << rig.screen();
  EXPECT_LT(seconds, 120);
  EXPECT_FALSE(fileExists(rig.path("LUNGO.TXT"))) << "a partial download is not kept";
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

}  // namespace
}  // namespace e2e
