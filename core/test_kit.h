// The core floor's test kit: the platform's fakes (clock, link, screen,
// keys, printer, tone, waiter), a working directory in memory that a test
// can make fail, and the core parts the floors above are handed: the journal
// with its stamps and notices, the wire with its link's health. A test of a
// part builds this, not a whole station; the floors above add their own
// parts to it in their kits.
#pragma once

#include <string>

#include "core/journal.h"
#include "core/notices.h"
#include "core/stamps.h"
#include "core/wire.h"
#include "platform/clock.h"
#include "platform/fake_link.h"
#include "platform/faulty_files.h"
#include "platform/keyboard.h"
#include "platform/memory_files.h"
#include "platform/port_address.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/temp_dir.h"
#include "platform/tone.h"
#include "platform/waiter.h"

namespace kvt {

struct CoreKit {
  FakeClock clock;
  FakeLink link;
  Screen screen;
  FakeKeyboard keyboard;
  MemoryFiles dir;
  // The parts' files: the directory in memory (or the one the kit was
  // built on), healthy until a test tells them to fail.
  FaultyFiles files;
  FakePrinter printer;
  FakeTone tone;
  FakeWaiter waiter{clock, keyboard, link};
  Stamps stamps;
  Notices notices;
  PortAddress port;
  LinkHealth health;
  Journal journal{files, clock, stamps, notices, screen};
  Wire wire{link, screen, waiter, journal, port, health};

  CoreKit() : CoreKit(nullptr) {}
  // On another working directory, such as a real one for the benchmarks
  // that measure the disk: the parts' files wrap it and dir stays empty.
  explicit CoreKit(Files& base) : CoreKit(&base) {}
  CoreKit(const CoreKit&) = delete;
  CoreKit& operator=(const CoreKit&) = delete;

 private:
  explicit CoreKit(Files* base) : files(base != nullptr ? *base : dir) {
    tone.clock = &clock;
    std::string message;
    link.open(PortAddress{}, message);
  }
};

// A kit on a fresh real directory, for the benchmarks whose cost is the
// disk's: OnDisk<StoreKit> is the store's kit over it, tmp the directory.
struct RealDirectory {
  TempDir tmp;
  DiskFiles disk{tmp.path()};
};
template <class Kit>
struct OnDisk : RealDirectory, Kit {
  OnDisk() : Kit(disk) {}
};

}  // namespace kvt
