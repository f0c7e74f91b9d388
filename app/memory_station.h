// A whole station on fakes with its working directory in memory: what
// TestStation is, for the fuzz targets that build one for every input. No
// temporary directory, no file system calls; the files can be made to fail
// as TestStation's can.
#pragma once

#include <string>

#include "app/station.h"
#include "app/test_shorthands.h"
#include "platform/fake_link.h"
#include "platform/faulty_files.h"
#include "platform/memory_files.h"

namespace kvt {

struct MemoryStation {
  FakeClock clock;
  FakeLink link;
  Screen screen;
  FakeKeyboard keyboard;
  MemoryFiles dir;
  FaultyFiles files{dir};
  FakePrinter printer;
  FakeTone tone;
  FakeWaiter waiter{clock, keyboard, link};
  Station station{Platform{clock, link, screen, keyboard, files, printer, tone, waiter}};

  MemoryStation() {
    std::string message;
    link.open(PortAddress{}, message);
  }
};

}  // namespace kvt
