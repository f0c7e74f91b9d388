// A whole station on fakes, for in-process tests: fake clock, scripted TNC,
// queued keys, the screen model, a fresh temporary working directory.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/station.h"
#include "platform/fake_link.h"
#include "platform/faulty_files.h"

namespace kvt {

// A temporary directory removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvt-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made ? made : ".";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ + "/" + name); }

 private:
  std::string path_;
};

struct TestStation {
  TempDir dir;
  FakeClock clock;
  FakeLink link;
  Screen screen;
  FakeKeyboard keyboard;
  DiskFiles disk{dir.path()};
  // The station's files: the temporary directory, healthy until a test
  // tells them to fail.
  FaultyFiles files{disk};
  FakePrinter printer;
  FakeTone tone;
  FakeWaiter waiter{clock, keyboard, link};
  Station station{Platform{clock, link, screen, keyboard, files, printer, tone, waiter}};

  TestStation() {
    tone.clock = &clock;
    std::string message;
    link.open(PortSpec{}, message);
  }
};

}  // namespace kvt
