#include "platform/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/fd_write.h"
#include "platform/files.h"

namespace kvt {
namespace {

// What the line-printer driver's errno means for a printer.
int printerError(int e) {
  switch (e) {
    case ENOSPC: return kErrPrinterOutOfPaper;
    case EIO: return kErrDeviceFault;
    case EBUSY: case ENODEV: case ENXIO: return kErrDeviceUnavailable;
    default: return errorFromErrno(e);
  }
}

// A line-printer device, opened for each piece of output, so a printer
// switched off or unplugged between two prints gives an error, not a hang.
class DevicePrinter : public Printer {
 public:
  explicit DevicePrinter(std::string path) : path_(std::move(path)) {}
  int write(std::string_view bytes) override {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return printerError(errno);
    const int err = writeAllOrFail(fd, bytes, false, printerError);
    ::close(fd);
    return err;
  }

 private:
  std::string path_;
};

// Appends to KVT.PRN in the working directory, opened and closed for each
// piece, so the file is complete whenever the operator prints it.
class SpoolPrinter : public Printer {
 public:
  explicit SpoolPrinter(Files& files) : files_(files) {}
  int write(std::string_view bytes) override {
    std::unique_ptr<FileWriter> w;
    if (const int err = files_.openWrite(kSpoolFile, Files::Mode::Append, w)) return err;
    const int err = w->write(bytes);
    const int closeErr = w->close();
    return err != kOk ? err : closeErr;
  }

 private:
  Files& files_;
};

}  // namespace

std::unique_ptr<Printer> makePrinter(Files& files, const std::vector<std::string>& devices) {
  for (const std::string& dev : devices) {
    const int fd = ::open(dev.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    ::close(fd);
    return std::make_unique<DevicePrinter>(dev);
  }
  return std::make_unique<SpoolPrinter>(files);
}

std::unique_ptr<Printer> makeSystemPrinter(Files& files) {
  return makePrinter(files, {"/dev/usb/lp0", "/dev/lp0"});
}

}  // namespace kvt
