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
// With KVT_LAB_FORWARD (B1F or F: the profile's FORWARD=; fbb must know
// KVT_LAB_CALL, default IW2PMS, as a partner) a third test makes forwarding
// calls, the first cut by KVT_LAB_CUT (run in the background once the
// station has sent its SID), the next ones whole; KVT_LAB_SEND=N queues a
// message of N bytes from the station first, and KVT_LAB_KEEP names a
// directory that keeps the station's files after each call (call1/...),
// KVT_LAB_KVT another station program to run, KVT_LAB_RESTORE a command
// run once the cut call has ended (to bring the far end back).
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

// Forwarding calls, the first one cut in the middle of a message, the next
// ones whole: what the cut leaves and what the next calls make of it.
TEST(RealLab, AForwardingCallCutInTheMiddleAndTheNextOnes) {
  const std::string port = env("KVT_LAB_PORT");
  const std::string forward = env("KVT_LAB_FORWARD");
  const std::string cut = env("KVT_LAB_CUT");
  const std::string keep = env("KVT_LAB_KEEP");
  const std::string call = env("KVT_LAB_CALL").empty() ? "IW2PMS" : env("KVT_LAB_CALL");
  const std::string bbs = env("KVT_LAB_BBS").empty() ? "IW2BBS" : env("KVT_LAB_BBS");
  const int calls = env("KVT_LAB_CALLS").empty() ? 2 : std::stoi(env("KVT_LAB_CALLS"));
  const size_t send = env("KVT_LAB_SEND").empty() ? 0 : std::stoul(env("KVT_LAB_SEND"));
  if (port.empty() || forward.empty() || cut.empty()) GTEST_SKIP() << "no lab named (KVT_LAB_PORT, KVT_LAB_FORWARD, KVT_LAB_CUT)";
  if (!fileExists(TMUX_PROGRAM) || !fileExists(FAKETIME_LIBRARY)) GTEST_SKIP() << "tmux or libfaketime missing";
  Rig rig;
  if (!env("KVT_LAB_KVT").empty()) rig.useBinaries(env("KVT_LAB_KVT"), TNCSIM_BINARY);
  std::vector<std::string> cnf{"C" + port, "H TNC=K BEEP=N MYCALL=" + call};
  std::stringstream fbb(runCapture({TNCSIM_BINARY, "--print-profile", "--kind", "fbb"}));
  for (std::string l; std::getline(fbb, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    cnf.push_back(l);
    if (l.starts_with("SFBB")) cnf.insert(cnf.end() - 1, "PFBB     FORWARD=" + forward);
  }
  cnf.push_back("* fine");
  rig.writeLines("KVT.CNF", cnf);
  rig.writeSchedule(bbs, "", "3000", "FBB");
  rig.writeHelp();
  ASSERT_TRUE(rig.startKvt("@2024-03-10 10:29:20"));
  ASSERT_TRUE(waitFor([&] { return contains(rig.screen(), "Mi colleghero'"); }, 20)) << rig.screen();
  if (send > 0) {
    // Lines of 64 letters that compress little (a seeded generator).
    std::vector<std::string> lines;
    unsigned seed = 12345;
    size_t bytes = 0;
    while (bytes < send) {
      std::string line;
      for (int i = 0; i < 64; ++i) {
        seed = seed * 1103515245u + 12345u;
        line += static_cast<char>('a' + (seed >> 16) % 26);
      }
      bytes += line.size() + 2;
      lines.push_back(line);
    }
    rig.keys("m");
    ASSERT_TRUE(rig.waitScreen("Invio Messaggio a chi", 10)) << rig.screen();
    rig.typeLine("iw2xyz");
    ASSERT_TRUE(rig.waitScreen("Oggetto", 5));
    rig.typeLine("lungo dalla stazione");
    ASSERT_TRUE(rig.waitScreen("Privato(P/RETURN)", 5));
    rig.typeLine("P");
    ASSERT_TRUE(rig.waitScreen("BBS", 5));
    rig.typeLine("");
    ASSERT_TRUE(rig.waitScreen("termina con '.'", 5)) << rig.screen();
    for (const std::string& l : lines) rig.typeLine(l);
    rig.typeLine(".");
    ASSERT_TRUE(rig.waitScreen("salvato!", 30)) << rig.screen();
  }
  auto log = [&] { return readFile(rig.path("KVT.LOG")); };
  auto ends = [&] {
    size_t n = 0;
    const std::string l = log();
    for (size_t at = l.find("Fine chiamata"); at != std::string::npos; at = l.find("Fine chiamata", at + 1)) ++n;
    return n;
  };
  for (int i = 1; i <= calls; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (i == 1) {
      ASSERT_TRUE(waitFor([&] { return contains(log(), "[KVT-"); }, 120)) << rig.screen() << log();
      ASSERT_EQ(std::system(("(" + cut + ") >/dev/null 2>&1 &").c_str()), 0) << cut;
    }
    const bool ended = waitFor([&] { return ends() >= static_cast<size_t>(i); }, 900);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("call %d ended after %.1f s\n", i, seconds);
    if (!keep.empty()) {
      const std::string to = keep + "/call" + std::to_string(i);
      std::filesystem::create_directories(to);
      for (const auto& f : std::filesystem::directory_iterator(rig.stationDir())) {
        if (f.is_regular_file()) std::filesystem::copy_file(f.path(), to + "/" + f.path().filename().string(),
                                                             std::filesystem::copy_options::overwrite_existing);
      }
    }
    ASSERT_TRUE(ended) << rig.screen() << log();
    if (i == 1 && !env("KVT_LAB_RESTORE").empty()) {
      ASSERT_EQ(std::system(env("KVT_LAB_RESTORE").c_str()), 0) << env("KVT_LAB_RESTORE");
    }
    ASSERT_TRUE(waitFor([&] { return contains(rig.screen(), "Mi colleghero'"); }, 60)) << rig.screen();
    if (i < calls) rig.moveClock("@2024-03-10 1" + std::to_string(i) + ":29:50");
  }
  std::printf("%s\n---- KVT.ERR ----\n%s\n", log().c_str(), readFile(rig.path("KVT.ERR")).c_str());
  rig.keys("Escape");
  EXPECT_TRUE(rig.waitKvtEnded(10));
}

}  // namespace
}  // namespace e2e
