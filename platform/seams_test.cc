// Bad input at every seam comes back as a station error number and a clear
// message: never a crash, never a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/errors.h"
#include "platform/faulty_files.h"
#include "platform/files.h"
#include "platform/port_address.h"
#include "platform/printer.h"
#include "platform/serial_link.h"
#include "platform/temp_dir.h"

namespace kvt {
namespace {

// What one case produced: the station error number and the text that goes with it.
struct Outcome {
  int err;
  std::string message;
};

TEST(Seams, BadInputGivesAnErrorNumberAndAMessage) {
  TempDir dir;
  DiskFiles disk(dir.path());
  FaultyFiles full(disk);
  // No room from the start, so the first write through this wrapper already fails; disk itself
  // keeps working for the vanished-file case.
  full.diskFullAfter(0);
  dir.write("DFIW2BSR", "FILE.TXT\r\n");

  // File calls return only a number, so their message is looked up with errorText; the port cases
  // carry the message the call itself filled in.
  auto fileOutcome = [](int err) { return Outcome{err, errorText(err)}; };
  struct Case {
    const char* seam;
    std::function<Outcome()> run;
    int want;
  };
  // The lambdas run only in the loop below, and those that capture by reference need dir, disk and
  // full alive until then.
  const Case cases[] = {
      {"port address that does not parse",
       [] {
         PortAddress s;
         std::string m;
         const int err = parsePortAddress("XYZ", s, m);
         return Outcome{err, m};
       },
       kErrBadFileName},
      {"port address with a field out of range",
       [] {
         PortAddress s;
         std::string m;
         // The text has the right shape but 9 stands where the other address has 8 data bits, so
         // the error differs from that of an address that cannot be parsed.
         const int err = parsePortAddress("COM1:9600,N,9,1", s, m);
         return Outcome{err, m};
       },
       kErrInvalidArgument},
      {"missing serial device",
       [] {
         PortAddress s;
         std::string m;
         parsePortAddress("/dev/kvt-missing-tty:9600,N,8,1", s, m);
         // open clears the message before it tries the device, so the text checked here comes from
         // the failed open and not from the parse.
         const int err = makeSystemLink()->open(s, m);
         return Outcome{err, m};
       },
       kErrFileNotFound},
      {"a file that vanished",
       [&] {
         std::filesystem::remove(dir.path() + "/DFIW2BSR");
         std::unique_ptr<TextReader> r;
         return fileOutcome(disk.openText("DFIW2BSR", r));
       },
       kErrFileNotFound},
      {"a text line on a full disk",
       [&] {
         std::unique_ptr<FileWriter> w;
         // The result is passed over because the error wanted is the one from writeLine; w must
         // still be set here, as the next line uses it.
         full.openWrite("MSG1.DAT", Files::Mode::Create, w);
         return fileOutcome(w->writeLine("testo"));
       },
       kErrDiskFull},
      {"a record on a full disk",
       [&] {
         std::unique_ptr<RecordFile> rf;
         full.openRecords("KVT.MES", rf);
         return fileOutcome(rf->write(1, RecordFile::Record{}));
       },
       kErrDiskFull},
      {"the printer spool on a full disk",
       [&] { return fileOutcome(makePrinter(full, {})->write("riga\r\n")); },
       kErrDiskFull},
  };
  for (const Case& c : cases) {
    const Outcome o = c.run();
    EXPECT_EQ(o.err, c.want) << c.seam;
    EXPECT_FALSE(o.message.empty()) << c.seam;
    // rfind from position 0 can match only at the very start, so a message beginning with "error "
    // fails the case.
    EXPECT_NE(o.message.rfind("error ", 0), 0u) << c.seam << ": " << o.message;
  }
}

}  // namespace
}  // namespace kvt
