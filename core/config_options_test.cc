/*
 * Checks the option tables three ways: the rows against their own rules, their names against the
 * man page and the README, and their setters against sample values. The document tests read a file
 * from the source tree, cut out one section, collect the keys it describes into a set and compare
 * that with the names in the table. Because sets are compared, an option missing on either side
 * fails, while the order of the entries does not matter.
 */
#include "core/config_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace kvt {
namespace {

// A file that cannot be opened gives an empty string and no error, which is why the callers assert
// that the text is not empty.
std::string sourceFile(const std::string& name) {
  std::ifstream in(std::string(KVT_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A set would hide a name used twice; EveryRowIsWholeAndNamedOnce is what catches that.
std::set<std::string> hostNames() {
  std::set<std::string> out;
  for (const HostOption& o : hostOptions()) out.insert(o.name);
  return out;
}

std::set<std::string> profileNames() {
  std::set<std::string> out;
  for (const ProfileOption& o : profileOptions()) out.insert(o.name);
  return out;
}

// The text of a document from the line that starts with `from` up to the
// next line that starts with `to` (or its end).
std::string section(const std::string& text, const std::string& from, const std::string& to) {
  // The newline in the search ties the heading to the start of a line, so a heading on the very
  // first line of the text is not found.
  const size_t start = text.find("\n" + from);
  if (start == std::string::npos) return {};
  // The search starts one past the opening newline. From start itself, a `to` of ".SS" would match
  // the opening heading ".SS The H line" and the section would be empty.
  const size_t end = text.find("\n" + to, start + 1);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The keys a man page section describes: each ".TP" item that opens with
// ".B KEY=" or ".BI KEY=".
std::set<std::string> manPageKeys(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  std::string line;
  bool item = false;
  while (std::getline(in, line)) {
    // item still speaks of the line before this one, so only the line right after ".TP" can name a
    // key.
    if (item) {
      for (const std::string mark : {".BI ", ".B "}) {
        if (line.rfind(mark, 0) == 0 && line.find('=') != std::string::npos) {
          // In ".BI NUM=" the mark takes 4 characters and "=" is at 7, so 3 characters from 4 on
          // give "NUM".
          out.insert(line.substr(mark.size(), line.find('=') - mark.size()));
        }
      }
    }
    item = line == ".TP";
  }
  return out;
}

// The keys README bullets open with: "- `KEY=...`", or several joined
// ("- `PAGER=text` and `PAGEKEY=answer`").
std::set<std::string> readmeBullets(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("- `", 0) != 0) continue;
    // Only the part before the first colon is searched, so code quoted in the explanation adds no
    // key; without a colon the whole line is.
    const std::string head = line.substr(0, line.find(':'));
    // Each step goes from an opening backquote past its closing one to the next opening one. In "-
    // `PAGER=text` and `PAGEKEY=answer`" at is 2, then 19.
    for (size_t at = head.find('`'); at != std::string::npos; at = head.find('`', head.find('`', at + 1) + 1)) {
      const size_t eq = head.find('=', at);
      const size_t close = head.find('`', at + 1);
      // The "=" must stand before the closing backquote, or it belongs to a later piece and this
      // one names no key.
      if (eq != std::string::npos && eq < close) out.insert(head.substr(at + 1, eq - at - 1));
      // Needed to end the loop: with no closing backquote the step would compute npos + 1, which
      // is 0, and search again from the start of head.
      if (close == std::string::npos) break;
    }
  }
  return out;
}

TEST(ConfigOptions, EveryRowIsWholeAndNamedOnce) {
  // One set serves both tables, so an "H" key and a "P" option may not share a name either.
  std::set<std::string> seen;
  for (const HostOption& o : hostOptions()) {
    EXPECT_TRUE(seen.insert(o.name).second) << o.name;
    EXPECT_EQ(upperCase(o.name), o.name);
    EXPECT_GT(o.width, 0u) << o.name;
    EXPECT_TRUE(o.range && *o.range && o.absent && *o.absent && o.sets && *o.sets) << o.name;
    EXPECT_NE(o.apply, nullptr) << o.name;
  }
  for (const ProfileOption& o : profileOptions()) {
    EXPECT_TRUE(seen.insert(o.name).second) << o.name;
    EXPECT_EQ(upperCase(o.name), o.name);
    EXPECT_TRUE(o.range && *o.range && o.absent && *o.absent && o.sets && *o.sets) << o.name;
    EXPECT_NE(o.apply, nullptr) << o.name;
    // Compares addresses: the lookup must return this very row, not an equal copy.
    EXPECT_EQ(findProfileOption(o.name), &o);
  }
  EXPECT_EQ(findProfileOption("pagekey"), findProfileOption("PAGEKEY"));
  // A key that is shorter or longer than a name, like "PAGE" or "NUMS", must not match.
  EXPECT_EQ(findProfileOption("PAGE"), nullptr);
  EXPECT_EQ(findProfileOption("NUMS"), nullptr);
}

// The man page describes every option of the table, and no other, in the
// section of its line.
TEST(ConfigOptions, TheManPageDescribesEachOption) {
  const std::string page = sourceFile("doc/kvt.cnf.5");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(manPageKeys(section(page, ".SS The H line", ".SS")), hostNames());
  EXPECT_EQ(manPageKeys(section(page, ".SS The P lines", ".SS")), profileNames());
}

// The README names every option: each "P" option has its bullet, and the
// bullets name no other; each "H" key is shown as KEY=.
TEST(ConfigOptions, TheReadmeNamesEachOption) {
  const std::string readme = sourceFile("README.md");
  ASSERT_FALSE(readme.empty());
  EXPECT_EQ(readmeBullets(section(readme, "A \"P\" line (optional)", "A \"P\" line naming")), profileNames());
  for (const HostOption& o : hostOptions()) {
    EXPECT_NE(readme.find(std::string(o.name) + "="), std::string::npos) << o.name;
  }
}

// Each row sets what it names, and a refused value sets nothing.
TEST(ConfigOptions, RowsSetTheirFieldAndRefuseWithoutChange) {
  struct HostCase {
    const char* name;
    const char* value;
    bool accepted;
  };
  const HostCase hostCases[] = {{"TNC", "k", true},    {"BEEP", "s", true},     {"MYCALL", "IW2ABC", true},
                                {"KEEP", "30", true},  {"KEEP", "1000", false}, {"KEEP", "-1", false},
                                {"CALLS", "all", true}, {"CALLS", "one", true}, {"CALLS", "TWO", false},
                                {"TRANS", "c", true},   {"TRANS", "T", true},   {"TRANS", "n", true},
                                {"TRANS", "X", false}};
  for (const HostCase& c : hostCases) {
    for (const HostOption& o : hostOptions()) {
      if (std::string(o.name) != c.name) continue;
      // A new Config for each case, so that no earlier value can make a later one look right.
      Config config;
      EXPECT_EQ(o.apply(config, c.value), c.accepted) << c.name << "=" << c.value;
      if (!c.accepted) {
        EXPECT_NE(o.refusal, nullptr) << c.name;
      }
    }
  }
  Config config;
  for (const HostOption& o : hostOptions()) {
    // KEEP and CALLS need a value they accept; the others take "kz". The one-letter rows then hold
    // 'K', the first letter in upper case, while MYCALL keeps the text and its case.
    const std::string value = std::string(o.name) == "KEEP" ? "30" : std::string(o.name) == "CALLS" ? "ALL" : "kz";
    o.apply(config, value);
  }
  EXPECT_EQ(config.tncKind, 'K');
  EXPECT_EQ(config.beep, 'K');
  EXPECT_EQ(config.myCall, "kz");
  EXPECT_EQ(config.keepDays, 30);
  EXPECT_TRUE(config.callAll);
  EXPECT_EQ(config.trans, Config::Trans::kNone);  // "kz" refused, nothing set

  struct ProfileCase {
    const char* name;
    const char* value;
    bool hasValue;
    bool accepted;
  };
  const ProfileCase cases[] = {
      {"NUM", "6", true, true},       {"NUM", "0", true, false},      {"NUM", "10", true, false},
      {"NUM", "", false, false},      {"UPLOAD", "fbb", true, true},  {"UPLOAD", "BBS", true, false},
      {"REFUSE", "***", true, true},  {"REFUSE", "", true, false},    {"PAGER", "-->", true, true},
      {"PAGER", "", true, false},     {"PAGEKEY", "", true, true},    {"PAGEKEY", "", false, false},
  };
  for (const ProfileCase& c : cases) {
    SoftwareProfile p;
    // A mark in place of the default: a refused PAGEKEY that stored its empty value would
    // otherwise look unchanged.
    p.pageKey = "untouched";
    const ProfileOption* o = findProfileOption(c.name);
    ASSERT_NE(o, nullptr) << c.name;
    EXPECT_EQ(o->apply(p, c.value, c.hasValue), c.accepted) << c.name << "=" << c.value;
    if (!c.accepted) {
      // All these fields are checked whichever option was refused, so a setter that wrote to
      // another option's field would show too.
      EXPECT_EQ(p.numberWidth, 0) << c.name;
      EXPECT_FALSE(p.fbbUpload) << c.name;
      EXPECT_EQ(p.refuseText, "") << c.name;
      EXPECT_EQ(p.pagerText, "") << c.name;
      EXPECT_EQ(p.pageKey, "untouched") << c.name;
    }
  }
  // One profile takes five options in turn, which shows that no setter disturbs what an earlier
  // one stored.
  SoftwareProfile p;
  findProfileOption("NUM")->apply(p, "6", true);
  findProfileOption("UPLOAD")->apply(p, "FBB", true);
  findProfileOption("REFUSE")->apply(p, "***", true);
  findProfileOption("PAGER")->apply(p, "C = remove paging -->", true);
  findProfileOption("PAGEKEY")->apply(p, "C", true);
  EXPECT_EQ(p.numberWidth, 6);
  EXPECT_TRUE(p.fbbUpload);
  EXPECT_EQ(p.refuseText, "***");
  EXPECT_EQ(p.pagerText, "C = remove paging -->");
  EXPECT_EQ(p.pageKey, "C");
}

}  // namespace
}  // namespace kvt
