// The ready working directories under examples/ as a new station gets them:
// KVT.CNF, KVT.DAT and KVT.HLP read by the start-up's own readers without a
// single KVT.ERR line, every entry's software with its profile, one help
// file for all.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/config_files.h"
#include "core/config.h"
#include "app/station.h"
#include "app/test_station.h"
#include "platform/errors.h"
#include "platform/port_address.h"

namespace kvt {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The first line of text that starts with start, without its line end.
std::string lineStarting(const std::string& text, const std::string& start) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find("\r\n", at), text.size());
    if (text.compare(at, start.size(), start) == 0) return text.substr(at, end - at);
    at = end + 2;
  }
  return {};
}

const std::string kExamples = std::string(KVT_SOURCE_DIR) + "/examples/";

TEST(Examples, EachDirectoryStartsWithoutAnError) {
  const std::string help = slurp(kExamples + "KVT.HLP");
  ASSERT_FALSE(help.empty());
  for (const char* dir : {"fbb-serial", "direwolf-agw", "kiss"}) {
    SCOPED_TRACE(dir);
    TestStation ts;
    for (const char* name : {"KVT.CNF", "KVT.DAT", "KVT.HLP"}) {
      const std::string text = slurp(kExamples + dir + "/" + name);
      ASSERT_FALSE(text.empty()) << name;
      // Lines end CR LF, as the station writes its own files.
      EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << name;
      ts.dir.write(name, text);
    }
    EXPECT_EQ(ts.dir.read("KVT.HLP"), help) << "one help file for every directory";
    ASSERT_TRUE(loadConfig(ts.station));
    loadSchedule(ts.station);
    EXPECT_FALSE(ts.dir.exists("KVT.ERR")) << ts.dir.read("KVT.ERR");
    EXPECT_EQ(ts.station.notices.config, "");
    ASSERT_EQ(ts.station.schedule.entryCount, 1);
    const SoftwareProfile* p = selectProfile(ts.station.config, ts.station.schedule.current());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->numberWidth, 6);
    EXPECT_TRUE(p->fbbUpload);
    EXPECT_EQ(p->pagerText, "C = remove paging -->");
    EXPECT_EQ(p->pageKey, "C");
    EXPECT_EQ(p->atBbsColumn, 26);
    EXPECT_EQ(ts.station.config.myCall, "IW2ABC");
    // The KISS link's port line is read by its own parser where it exists.
    if (std::string(dir) == "kiss") {
      EXPECT_EQ(ts.station.config.portAddress, "KISSTCP:127.0.0.1:8001");
      continue;
    }
    PortAddress address;
    std::string message;
    EXPECT_EQ(parsePortAddress(ts.station.config.portAddress, address, message), kOk) << message;
  }
  // The simulator's example has the same help and the same FBB profile.
  EXPECT_EQ(slurp(kExamples + "tncsim/KVT.HLP"), help);
  for (const char* start : {"SFBB ", "PFBB "}) {
    EXPECT_EQ(lineStarting(slurp(kExamples + "tncsim/KVT.CNF"), start),
              lineStarting(slurp(kExamples + "fbb-serial/KVT.CNF"), start))
        << start;
  }
}


// The ready profiles live once, in examples/profiles/; the README, the
// man page and every example directory carry them as they are there.
struct ReadyProfile {
  std::string file;
  std::string sLine;
  std::string pLine;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// A man page's text as it reads: "\-" is "-", "\e" a backslash.
std::string unescapedRoff(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == 'e')) {
      out += text[i + 1] == '-' ? '-' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<ReadyProfile> readyProfiles() {
  std::vector<ReadyProfile> out;
  for (const char* name : {"FBB.CNF", "BPQ.CNF", "JNOS.CNF"}) {
    const std::vector<std::string> lines = linesOf(slurp(kExamples + "profiles/" + name));
    out.push_back({name, lines.size() > 0 ? lines[0] : "", lines.size() > 1 ? lines[1] : ""});
  }
  return out;
}

// Where a document shows a profile of the same name and prompt, it shows
// the ready one whole, its "P" line right after; and it shows it at all.
void expectSameProfiles(const std::string& where, const std::string& text, bool mustShowAll) {
  const std::vector<std::string> lines = linesOf(text);
  for (const ReadyProfile& ready : readyProfiles()) {
    SCOPED_TRACE(where + " / " + ready.file);
    const std::string name = ready.sLine.substr(1, 8);
    const std::string prompt = ready.sLine.substr(23, ready.sLine.size() - 25);
    bool shown = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (l.size() < 25 || l.compare(0, 9, "S" + name) != 0 || l.find(prompt, 23) == std::string::npos) continue;
      EXPECT_EQ(l, ready.sLine) << "line " << i + 1;
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[i + 1], ready.pLine) << "line " << i + 2;
      shown = true;
    }
    if (mustShowAll) {
      EXPECT_TRUE(shown) << "the ready profile is missing";
    }
  }
}

TEST(Examples, ReadyProfilesAreTheSameInEveryDocumentAndExample) {
  const std::vector<ReadyProfile> ready = readyProfiles();
  for (const ReadyProfile& p : ready) {
    SCOPED_TRACE(p.file);
    ASSERT_EQ(p.sLine[0], 'S');
    ASSERT_EQ(p.pLine.substr(0, 9), "P" + p.sLine.substr(1, 8));
    // Each is read without a single complaint.
    TestStation ts;
    ts.dir.write("KVT.CNF", "CCOM1:9600,N,8,1\r\nH TNC=K BEEP=N MYCALL=IW2ABC\r\n" + p.sLine + "\r\n" + p.pLine +
                                "\r\n* fine\r\n");
    ASSERT_TRUE(loadConfig(ts.station));
    EXPECT_FALSE(ts.dir.exists("KVT.ERR")) << ts.dir.read("KVT.ERR");
    EXPECT_EQ(ts.station.notices.config, "");
    ASSERT_EQ(ts.station.config.profiles.size(), 1u);
  }
  const std::string source = std::string(KVT_SOURCE_DIR) + "/";
  expectSameProfiles("README.md", slurp(source + "README.md"), true);
  expectSameProfiles("kvt.cnf.5", unescapedRoff(slurp(source + "doc/kvt.cnf.5")), true);
  for (const char* dir : {"fbb-serial", "direwolf-agw", "kiss", "tncsim"}) {
    expectSameProfiles(dir, slurp(kExamples + dir + "/KVT.CNF"), false);
  }
}

// The test above finds a profile that drifted: a route column one off, a
// "P" line short of its pager.
TEST(Examples, ADriftedProfileIsFound) {
  const ReadyProfile fbb = readyProfiles()[0];
  std::string drifted = fbb.sLine;
  drifted.replace(drifted.find("0813193326"), 10, "0813193325");
  for (const std::string& doc : {drifted + "\n" + fbb.pLine + "\n", fbb.sLine + "\nPFBB     NUM=6 UPLOAD=FBB\n"}) {
    ::testing::TestPartResultArray failures;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      expectSameProfiles("drifted", doc, false);
    }
    EXPECT_GT(failures.size(), 0) << doc;
  }
}

}  // namespace
}  // namespace kvt
