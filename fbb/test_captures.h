// The fbb BBS's own streams and texts, kept in fbb/testdata/ (copied from
// the lab's captures: msg-short and msg-5k as fbb sent them compressed, and
// fbb's decoding of them).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace kvt::test {

inline std::string capture(const std::string& name) {
  std::ifstream f(std::string(KVT_SOURCE_DIR) + "/fbb/testdata/" + name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace kvt::test
