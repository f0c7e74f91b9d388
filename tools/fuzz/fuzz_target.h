// The entry point of a fuzz target. Built for libFuzzer (KVT_LIBFUZZER) it is
// LLVMFuzzerTestOneInput; otherwise it takes the target's own name,
// kvtFuzz_<name>, so every target can live in the one replay program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(KVT_LIBFUZZER)
#define KVT_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#else
#define KVT_FUZZ_TARGET(name) extern "C" int kvtFuzz_##name(const uint8_t* data, size_t size)
#endif

// On the target's own checks: they are not the code under test, so they
// give libFuzzer no coverage to chase and cost no comparison tracing (a
// check over the whole screen after every line otherwise costs more than
// the line).
#if defined(__clang__)
#define KVT_FUZZ_CHECK __attribute__((no_sanitize("coverage")))
#else
#define KVT_FUZZ_CHECK
#endif

namespace kvt::fuzz {

// A broken invariant: the process stops, as a crash would, so libFuzzer
// keeps the input and the replay fails.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

}  // namespace kvt::fuzz
