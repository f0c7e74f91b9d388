/*
 * Two switch tables: one turns errno values into the station's error numbers, the other turns
 * those numbers into text. Chained, ENOENT becomes 53 and then "file not found". Several errno
 * values share one number, so the errno cannot be got back from it.
 */
#include "platform/errors.h"

#include <cerrno>

namespace kvt {

int errorFromErrno(int err) {
  switch (err) {
    // The only value that gives success: a caller may pass any nonzero errno and be sure of an
    // error number.
    case 0: return kOk;
    case ENOENT: return kErrFileNotFound;
    case ENOSPC: case EDQUOT: case EFBIG: return kErrDiskFull;
    case EACCES: case EPERM: case EROFS: return kErrPermissionDenied;
    case ENOTDIR: return kErrPathNotFound;
    case EISDIR: case ELOOP: return kErrPathAccess;
    case ENAMETOOLONG: return kErrBadFileName;
    case EEXIST: return kErrFileExists;
    case EMFILE: case ENFILE: return kErrTooManyFiles;
    case ENOMEM: return kErrOutOfMemory;
    case EBADF: return kErrBadFileNumber;
    case EINVAL: return kErrInvalidArgument;
    case EBUSY: case ENODEV: case ENXIO: case ECONNREFUSED: case EHOSTUNREACH:
    case ENETUNREACH: return kErrDeviceUnavailable;
    case ETIMEDOUT: return kErrDeviceTimeout;
    // An errno with no case of its own also ends here as 57, so an unforeseen kind of failure is
    // still reported as one.
    case EIO: case EPIPE: case ECONNRESET: default: return kErrDeviceIo;
  }
}

std::string errorText(int number) {
  switch (number) {
    case kOk: return "no error";
    case kErrInvalidArgument: return "invalid argument";
    case kErrOverflow: return "numeric overflow";
    case kErrOutOfMemory: return "out of memory";
    case kErrIndexOutOfRange: return "index out of range";
    case kErrOutOfStringSpace: return "out of string space";
    case kErrDeviceTimeout: return "device time-out";
    case kErrDeviceFault: return "device fault";
    case kErrPrinterOutOfPaper: return "printer out of paper";
    case kErrBadFileNumber: return "bad file number";
    case kErrFileNotFound: return "file not found";
    case kErrBadFileMode: return "bad file mode";
    case kErrFileAlreadyOpen: return "file already open";
    case kErrDeviceIo: return "device input/output error";
    case kErrFileExists: return "file already exists";
    case kErrDiskFull: return "disk full";
    case kErrInputPastEnd: return "input past end of file";
    case kErrBadRecordNumber: return "bad record number";
    case kErrBadFileName: return "bad file name";
    case kErrTooManyFiles: return "too many files";
    case kErrDeviceUnavailable: return "device unavailable";
    case kErrBufferOverflow: return "communication buffer overflow";
    case kErrPermissionDenied: return "permission denied";
    case kErrDiskNotReady: return "disk not ready";
    case kErrMediaError: return "disk media error";
    case kErrPathAccess: return "path or file access error";
    case kErrPathNotFound: return "path not found";
    // A number outside the enum still gets a text, such as "error 99" for 99, so callers need not
    // check it first.
    default: return "error " + std::to_string(number);
  }
}

}  // namespace kvt
