# Fuzz targets (*_fuzz.cc beside the code they drive).
#
# Every build: fuzz_replay_tests links all of them and runs each over a
# fixed corpus (hand-written seeds and seeded mutations of them), under CTest.
#
# KVT_FUZZ=ON with clang: one libFuzzer program per target, and kvtcore
# instrumented for coverage and built with the address and undefined-
# behaviour sanitizers.
option(KVT_FUZZ "Build the libFuzzer programs (clang only)" OFF)

# KVT_FUZZ_SOURCES comes from sources.cmake.

add_executable(fuzz_replay_tests ${CMAKE_SOURCE_DIR}/tools/fuzz/fuzz_replay_test.cc ${KVT_FUZZ_SOURCES})
target_link_libraries(fuzz_replay_tests PRIVATE kvttestdoubles GTest::gtest Threads::Threads)
gtest_discover_tests(fuzz_replay_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS fuzz)

if(KVT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KVT_FUZZ needs clang (libFuzzer): configure with CXX=clang++")
  endif()
  set(KVT_FUZZ_SANITIZE "address,undefined" CACHE STRING "Sanitizers of the libFuzzer programs")
  set(KVT_FUZZ_SANITIZERS -fsanitize=${KVT_FUZZ_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  set(KVT_FUZZ_COVERAGE -fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/tools/fuzz/coverage_ignore.txt)
  target_compile_options(kvtcore PRIVATE -fsanitize=fuzzer-no-link ${KVT_FUZZ_COVERAGE} ${KVT_FUZZ_SANITIZERS})
  target_compile_options(kvttestdoubles PRIVATE -fsanitize=fuzzer-no-link ${KVT_FUZZ_COVERAGE} ${KVT_FUZZ_SANITIZERS})
  # Whatever links the instrumented library needs the sanitizer runtimes.
  target_link_options(kvtcore INTERFACE -fsanitize=${KVT_FUZZ_SANITIZE})
  foreach(src ${KVT_FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_compile_definitions(${name} PRIVATE KVT_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${KVT_FUZZ_COVERAGE} ${KVT_FUZZ_SANITIZERS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,${KVT_FUZZ_SANITIZE})
    target_link_libraries(${name} PRIVATE kvttestdoubles)
  endforeach()
endif()
