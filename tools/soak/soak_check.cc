// soak_check DIR: the consistency of the message base in DIR after a long
// run (see base_check.h). Prints the problems found (the first 20) and a
// summary; exits 1 when anything is wrong.
#include <cstdio>

#include "tools/soak/base_check.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soak_check DIR\n");
    return 2;
  }
  const soak::BaseReport report = soak::checkBase(argv[1]);
  for (size_t i = 0; i < report.problems.size() && i < 20; ++i) std::printf("base: %s\n", report.problems[i].c_str());
  std::printf("%s\n", report.summary().c_str());
  return report.consistent() ? 0 : 1;
}
