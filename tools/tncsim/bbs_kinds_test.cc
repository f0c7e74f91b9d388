// The kinds of simulated BBS as their records make them: the profiles the
// simulator prints are the ready ones the station ships, and the BPQ and
// JNOS kinds write their lists as those programs document them.
#include "tools/tncsim/bbs_kinds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/tncsim/bbs.h"

namespace tncsim {
namespace {

std::string readyProfile(const std::string& name) {
  std::ifstream in(std::string(KVT_SOURCE_DIR) + "/examples/profiles/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

TEST(BbsKinds, PrintedProfilesAreTheReadyOnes) {
  const std::pair<BbsKind, const char*> kinds[] = {
      {BbsKind::Fbb, "FBB.CNF"}, {BbsKind::Bpq, "BPQ.CNF"}, {BbsKind::Jnos, "JNOS.CNF"}};
  for (const auto& [kind, file] : kinds) {
    SCOPED_TRACE(file);
    const std::string ready = readyProfile(file);
    ASSERT_FALSE(ready.empty());
    EXPECT_EQ(profileLine(kind, "IW2BSR") + "\n" + optionLine(kind) + "\n", ready);
  }
}

TEST(BbsKinds, EachOptionNamesItsKind) {
  for (BbsKind k : {BbsKind::Fbb, BbsKind::Pbbs, BbsKind::Fbb5, BbsKind::Bpq, BbsKind::Jnos}) {
    BbsKind found = BbsKind::Fbb5;
    ASSERT_TRUE(kindByOption(kindRecord(k).option, found));
    EXPECT_EQ(found, k);
    EXPECT_EQ(kindRecord(k).profileName.size(), 8u);
  }
  BbsKind unused = BbsKind::Fbb;
  EXPECT_FALSE(kindByOption("winlink", unused));
}

TEST(BbsKinds, BpqAndJnosListAsDocumented) {
  BbsMessage m;
  m.number = 59;
  m.type = "P";
  m.to = "KD6AKC";
  m.at = "W4VPN";
  m.from = "KX4O";
  m.date = "1210/1530";
  m.title = "Re:Saturday Morning Test";
  m.body = {std::string(192, 'x')};  // 194 bytes with its line end
  EXPECT_EQ(listLine(BbsKind::Bpq, m), "59  10-Dec PN  194 KD6AKC @W4VPN  KX4O   Re:Saturday Morning Test");
  EXPECT_EQ(listHeading(BbsKind::Bpq), "");
  m.number = 3;
  m.at = "";
  m.date = "0114/0800";
  const std::string jnos = listLine(BbsKind::Jnos, m);
  const std::string heading = listHeading(BbsKind::Jnos);
  EXPECT_EQ(heading, "St.  #  TO            FROM     DATE   SIZE SUBJECT");
  EXPECT_EQ(jnos, " N   3  KD6AKC        KX4O     Jan 14  194 Re:Saturday Morning Test");
  // Every column stands under its heading.
  EXPECT_EQ(jnos.substr(heading.find("TO"), 6), "KD6AKC");
  EXPECT_EQ(jnos.substr(heading.find("FROM"), 4), "KX4O");
  EXPECT_EQ(jnos.substr(heading.find("DATE"), 6), "Jan 14");
  EXPECT_EQ(jnos[heading.find("SIZE") + 3], '4');
  EXPECT_EQ(jnos.substr(heading.find("SUBJECT"), 3), "Re:");
  // The subject is cut at 35 characters.
  m.title = std::string(40, 'T');
  EXPECT_EQ(listLine(BbsKind::Jnos, m).size(), 43u + 35u);
}

TEST(BbsKinds, FillReplacesKnownKeysOnly) {
  EXPECT_EQ(fill("de {call}> {x} {", {{"call", "IW2BSR"}}), "de IW2BSR> {x} {");
  EXPECT_EQ(fill("{a}{a}", {{"a", "1"}}), "11");
}

}  // namespace
}  // namespace tncsim
