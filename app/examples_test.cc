// The ready working directories under examples/ as a new station gets them:
// KVT.CNF, KVT.DAT and KVT.HLP read by the start-up's own readers without a
// single KVT.ERR line, every entry's software with its profile, one help
// file for all.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace kvt
