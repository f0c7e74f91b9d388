// The line printer: bytes as given (lines end CR LF, form feed 12).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

class Files;

class Printer {
 public:
  virtual ~Printer() = default;
  virtual int write(std::string_view bytes) = 0;
};

// Writes to a line-printer device when one can be opened for writing
// (/dev/usb/lp0, /dev/lp0), otherwise appends to the spool file KVT.PRN in
// the working directory, which the operator prints with lp.
std::unique_ptr<Printer> makeSystemPrinter(Files& files);
// The same with the devices to try given (the first that opens for writing
// is used; none: the spool file).
std::unique_ptr<Printer> makePrinter(Files& files, const std::vector<std::string>& devices);
// The spool file of the working directory.
inline constexpr const char* kSpoolFile = "KVT.PRN";

// Collects what was printed.
class FakePrinter : public Printer {
 public:
  int write(std::string_view bytes) override {
    if (error != 0) return error;
    printed += bytes;
    return 0;
  }
  std::string printed;
  int error = 0;
};

}  // namespace kvt
