/*
 * Parses sample SIDs of several programs, checks the features derived from them, and reads the
 * station's own SID back through the same parser.
 */
#include "fbb/sid.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

TEST(Sid, ReadsPartnersAndWritesOwn) {
  const auto fbb = parseSid("[FBB-7.0.11-AB1FHMRX$]");
  ASSERT_TRUE(fbb);
  EXPECT_EQ(fbb->name, "FBB");
  EXPECT_EQ(fbb->version, "7.0.11");
  EXPECT_EQ(fbb->features, "AB1FHMRX$");
  EXPECT_TRUE(fbb->fbbProtocol());
  EXPECT_EQ(fbb->compression(), 1);
  EXPECT_EQ(parseSid("[FBB-7.0.11-AFHMRX$]")->compression(), -1);
  // The trailing CR must be stripped before the closing bracket is looked for.
  EXPECT_EQ(parseSid("[KVT-1.0-BFHM$]\r")->compression(), 0);
  EXPECT_EQ(parseSid("[BPQ-6.0.23.1-B1FIHJM$]")->version, "6.0.23.1");
  EXPECT_FALSE(parseSid("[JNOS-2.0m-IHM$]")->fbbProtocol());
  // These fail for being too short, lacking a dash, lacking brackets or having an empty name.
  for (const char* no : {"", "[]", "[FBB]", "FBB-7-F$", "(1) IW2BBS BBS>", "[-1-F$]"}) EXPECT_FALSE(parseSid(no)) << no;
  EXPECT_EQ(formatSid("3.1", true), "[KVT-3.1-B1FHM$]");
  EXPECT_EQ(formatSid("3.1", false), "[KVT-3.1-FHM$]");
  EXPECT_EQ(parseSid(formatSid("3.1", true))->compression(), 1);
}

}  // namespace
}  // namespace kvt
