// A whole station on fakes, for in-process tests: fake clock, scripted TNC,
// queued keys, the screen model, a fresh temporary working directory.
#pragma once

#include <string>
#include <vector>

#include "app/station.h"
#include "app/test_shorthands.h"
#include "core/test_files.h"
#include "platform/fake_link.h"
#include "platform/faulty_files.h"
#include "platform/temp_dir.h"

namespace kvt {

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
    link.open(PortAddress{}, message);
  }
};

// The lines of its KVT.ERR, and whether one is for this place.
inline std::vector<std::string> errLines(const TestStation& ts) { return errLines(ts.dir.read("KVT.ERR")); }
inline bool hasPlace(const TestStation& ts, int place) { return hasPlace(ts.dir.read("KVT.ERR"), place); }

}  // namespace kvt
