// Error numbers of the station, as written to KVT.ERR and tested by the
// error handler. Every seam reports a failure as one of these; 0 is success.
#pragma once

#include <string>

namespace kvt {

enum ErrorNumber : int {
  kOk = 0,
  kErrInvalidArgument = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrIndexOutOfRange = 9,
  kErrOutOfStringSpace = 14,
  kErrDeviceTimeout = 24,
  kErrDeviceFault = 25,
  kErrPrinterOutOfPaper = 27,
  kErrBadFileNumber = 52,
  kErrFileNotFound = 53,
  kErrBadFileMode = 54,
  kErrFileAlreadyOpen = 55,
  kErrDeviceIo = 57,
  kErrFileExists = 58,
  kErrDiskFull = 61,
  kErrInputPastEnd = 62,
  kErrBadRecordNumber = 63,
  kErrBadFileName = 64,
  kErrTooManyFiles = 67,
  kErrDeviceUnavailable = 68,
  kErrBufferOverflow = 69,
  kErrPermissionDenied = 70,
  kErrDiskNotReady = 71,
  kErrMediaError = 72,
  kErrPathAccess = 75,
  kErrPathNotFound = 76,
};

// Maps a POSIX errno value to the station's error number (the one place
// where that mapping lives).
int errorFromErrno(int err);

// A short Italian-free description for messages on screen and in the README
// ("file not found", "disk full", ...).
std::string errorText(int number);

}  // namespace kvt
